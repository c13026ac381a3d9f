/*
 * Creates the toolkit application before the window and runs the window.
 */
#include "app/frmMain.h"
#include "platform/toolkit.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    FrmMain form;
    frmMain = &form;
    return platform::Run(form);
}
