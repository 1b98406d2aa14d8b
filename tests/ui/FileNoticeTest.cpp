// What the file layer tells the user reaches the editor's prompt layer, also from another thread.
#include "core/io/AtomicFile.h"
#include "platform/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <thread>

namespace pellavo {
namespace {

TEST(FileNotices, ShowAsWarningsFromTheEventLoop) {
    TScriptedPrompter prompter;
    QObject context;
    ShowFileNoticesThrough(prompter, context);
    prompter.AnswerMessage(TMsgButton::OK);
    std::thread reader([] { NotifyFileNotice("m.ini: put back \xC3\xA9"); });
    reader.join();
    EXPECT_TRUE(prompter.Messages().empty()); // not from inside the reader
    QCoreApplication::processEvents();
    SetFileNoticeHandler(nullptr);
    const auto messages = prompter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Warning);
    EXPECT_EQ(messages[0].Text, QString::fromUtf8("m.ini: put back \xC3\xA9"));
    EXPECT_EQ(messages[0].Buttons, TMsgButtons{TMsgButton::OK});
}

} // namespace
} // namespace pellavo
