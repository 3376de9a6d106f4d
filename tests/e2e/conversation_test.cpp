// Conversations with the demo game's lift operator, played to him with the
// walkthrough and held with the real chatbot engine and his bot.
#include "game_fixture.h"

namespace {

const QString kTalk = QStringLiteral("поговорить с лифтёром");
const QString kIntro = QStringLiteral("Степан Ильич откладывает газету");

class ConversationTest : public GameTest {
protected:
    bool Spoken(const QString& part) {
        for (const auto& utterance : speech_->Utterances()) {
            if (utterance.text.contains(part)) return true;
        }
        return false;
    }
    // Plays the walkthrough up to the lift operator, short of talking to him.
    void GoToLifter() {
        Start();
        ASSERT_TRUE(WaitForOutputWith(QStringLiteral("На столике: посадочный талон.")));
        const std::vector<WalkthroughStep> steps = ReadWalkthrough();
        ASSERT_FALSE(steps.empty());
        for (const WalkthroughStep& step : steps) {
            if (step.command == kTalk) return;
            Play(step.command, step.firstLine);
        }
        FAIL() << "the walkthrough never talks to the lift operator";
    }
    // Starts the conversation: the game's text is shown without its marker,
    // and spoken.
    void Talk() {
        Play(kTalk, kIntro);
        EXPECT_FALSE(Output().contains(QStringLiteral("DIALOG_WITH_LIFTER"))) << Output().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Spoken(kIntro); }, kTurnMs));
    }
    // A line to the bot; waits for its reply.
    void Say(const QString& line, const QString& reply) {
        Type(line);
        ASSERT_TRUE(WaitForOutputWith(reply)) << line.toStdString() << " -> " << Output().toStdString();
    }
};

TEST_F(ConversationTest, lifter_answers_russian_lines_codes_reach_the_game_and_ending_phrase_returns) {
    GoToLifter();
    Talk();

    // Capitals reach the bot lower-cased; the reply is shown and spoken.
    Say(QStringLiteral("Здравствуйте!"), QStringLiteral("Я Степан Ильич, здешний лифтёр."));
    ASSERT_TRUE(WaitUntil([&] { return Spoken(QStringLiteral("Я Степан Ильич")); }, kTurnMs));

    // The reply's code goes to the game; the player sees the reply alone.
    Say(QStringLiteral("Меня зовут Иван"), QStringLiteral("Очень приятно, Иван!"));
    EXPECT_FALSE(Output().contains(QStringLiteral("СПЕЦКОД"))) << Output().toStdString();
    Say(QStringLiteral("Кто ездил ночью на лифте?"), QStringLiteral("В сером плаще"));
    EXPECT_FALSE(Output().contains(QStringLiteral("СПЕЦКОД"))) << Output().toStdString();
    // The game's answers to the codes stay hidden while the conversation lasts.
    ASSERT_TRUE(WaitForPrompt());
    QTest::qWait(300);
    EXPECT_TRUE(Output().contains(QStringLiteral("В сером плаще"))) << Output().toStdString();
    EXPECT_FALSE(Output().contains(QStringLiteral("счёт"))) << Output().toStdString();

    Play(QStringLiteral("закончить диалог"), QStringLiteral("Вы заканчиваете разговор."));
    // The game heard the first code: 10 points of the walkthrough so far and
    // 5 for making friends with the lift operator.
    Play(QStringLiteral("счет"), QStringLiteral("Ваш счёт: 15 из 60"));
    // The bot's replies are the history's outputs of the player's lines.
    const auto steps = CGameHistory::Instance().Steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[steps.size() - 3].command, QStringLiteral("Кто ездил ночью на лифте?"));
    EXPECT_TRUE(steps[steps.size() - 3].output.contains(QStringLiteral("В сером плаще")));
    EXPECT_FALSE(steps[steps.size() - 3].output.contains(QStringLiteral("СПЕЦКОД")));
}

// The menu's save during a conversation is the game's: the bot never hears
// it, the game's word on it is shown, and the conversation goes on.
TEST_F(ConversationTest, menu_save_during_a_conversation_saves_the_game) {
    GoToLifter();
    Talk();
    Say(QStringLiteral("Здравствуйте!"), QStringLiteral("Я Степан Ильич, здешний лифтёр."));
    EXPECT_FALSE(CGameHistory::Instance().Saved());
    const QString saved = home_.filePath(QStringLiteral("saves/лифт.sav"));
    dialogs_.files = {saved};
    ASSERT_TRUE(WaitForPrompt());
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitForOutputWith(QStringLiteral("Игра сохранена."))) << Output().toStdString();
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_TRUE(CGameHistory::Instance().Saved());
    Say(QStringLiteral("Меня зовут Иван"), QStringLiteral("Очень приятно, Иван!"));
}

TEST_F(ConversationTest, goodbye_code_ends_the_conversation_and_both_texts_are_heard) {
    GoToLifter();
    Talk();
    speech_->Clear();
    // The bot's farewell carries the code 50: the game's answer to it joins
    // the farewell, and the two are shown, recorded and spoken together.
    Say(QStringLiteral("Ну, пока"), QStringLiteral("Вы прощаетесь со Степаном Ильичом."));
    const QString shown = Output();
    EXPECT_FALSE(shown.contains(QStringLiteral("СПЕЦКОД"))) << shown.toStdString();
    EXPECT_FALSE(shown.startsWith(QStringLiteral("Вы прощаетесь"))) << shown.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !speech_->Utterances().empty(); }, kTurnMs));
    QTest::qWait(400);
    ASSERT_EQ(speech_->Utterances().size(), 1u);
    EXPECT_EQ(speech_->Utterances()[0].text, shown);
    EXPECT_EQ(CGameHistory::Instance().Steps().back().output, shown);

    // Back in the game: commands reach the parser again.
    Play(QStringLiteral("выйти"), QStringLiteral("Лифтовая площадка третьей палубы"));
}

TEST_F(ConversationTest, lifter_takes_the_player_to_the_bridge_by_code) {
    GoToLifter();
    Talk();
    // The next line follows at once, before the game has answered the code
    // of this one; that answer stays hidden all the same.
    Say(QStringLiteral("меня зовут Иван"), QStringLiteral("Очень приятно, Иван!"));
    // Code 60: the conversation ends and the game moves the story on.
    Say(QStringLiteral("Отвезите меня к капитану, это срочно!"), QStringLiteral("Площадка девятой палубы"));
    EXPECT_TRUE(Output().contains(QStringLiteral("поехали"), Qt::CaseInsensitive)) << Output().toStdString();
    EXPECT_TRUE(Output().indexOf(QStringLiteral("оехали")) < Output().indexOf(QStringLiteral("Степан Ильич задвигает")))
        << Output().toStdString();
    Play(QStringLiteral("с"), QStringLiteral("Ходовой мостик"));
}

}  // namespace
