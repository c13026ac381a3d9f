// Tests that run in one process, in any order and repeated, each from the state of a fresh
// start.
#include "app/game.h"
#include "platform/qt/qtaccess.h"
#include "testkit.h"

namespace {

class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        platform::ResetProgramState();
        platform::ResetGdiObjects();
        ResetGameState();
    }
    // Runs before the result is printed, so that a failure here counts for this test.
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (const int left = DropWaitingAnswers())
            ADD_FAILURE() << left << " answer(s) waited for a dialog that never opened";
    }
};

} // namespace

void IsolateEveryTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    WatchForUnexpectedDialogs();
}
