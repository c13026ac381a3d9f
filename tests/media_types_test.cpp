// The picture types that the desktop entry and the AppStream metadata offer the game for.
#include "support/testkit.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList DesktopEntryTypes() {
    const QString entry = QString::fromUtf8(ReadFile(PLAQUOR_DESKTOP_DIR "/plaquor.desktop.in"));
    // MultilineOption lets ^ and $ match at the entry's own line. The last semicolon stays outside
    // the capture, so "image/bmp;image/png;" splits into two types with no empty one at the end.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^MimeType=(.*);$"), QRegularExpression::MultilineOption)
            .match(entry);
    return line.hasMatch() ? line.captured(1).split(u';') : QStringList{};
}

QStringList AppStreamTypes() {
    const QString metadata = QString::fromUtf8(ReadFile(PLAQUOR_DESKTOP_DIR "/metainfo.xml.in"));
    QStringList types;
    for (const QRegularExpressionMatch& type :
         QRegularExpression(QStringLiteral("<mediatype>([^<]*)</mediatype>")).globalMatch(metadata))
        types << type.captured(1);
    return types;
}

TEST(MediaTypesTest, BothListTheSameTypesEachOfWhichQtReads) {
    const QStringList types = DesktopEntryTypes();
    // Lists are compared in order, so the same types in another sequence fail.
    EXPECT_EQ(AppStreamTypes(), types);
    // Without these four, two empty lists would be equal and pass, since the loop below would have
    // nothing to check.
    for (const char* common : {"image/bmp", "image/png", "image/jpeg", "image/gif"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(common))) << common;
    // What Qt reports here depends on the image format plugins it finds when the test runs.
    const QList<QByteArray> read = QImageReader::supportedMimeTypes();
    for (const QString& type : types)
        EXPECT_TRUE(read.contains(type.toLatin1())) << type.toStdString();
}

} // namespace
