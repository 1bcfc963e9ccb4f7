#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "ui/ui.h"

namespace {

class NotificationSounds : public qv_test::sandboxed_test {
 protected:
  NotificationSounds() : shell(qv_test::recording_ui::install()) {}
  ~NotificationSounds() override { qv::ui::set_instance_for_tests(nullptr); }

  qv_test::recording_ui& shell;
};

struct sound_case {
  const char* message;
  const char* sound;
};

// Every phrase once, in a message of the kind that carries it, and the cases
// where the table's order, case or trailing blank decides.
const sound_case sound_cases[] = {
    {"Your Focus Work goal today is 4 hours.", "Morning_Forecast.wav"},
    {"How was your day?", "End_Of_Day_Report.wav"},
    {"Time to refocus! You've been on news for 20 minutes.", "Distracted.wav"},
    {"You have a meeting at 10:30.", "Meeting_Soon.wav"},
    {"You hit your Focus Work goal!", "Focus_Goal_Hit.wav"},
    {"Starting Automatic Focus Session now.", "Focus_Session_Start.wav"},
    {"Focus session started.", "Focus_Session_Start.wav"},
    {"Focus session ended.", "End_Of_Session_Report.wav"},
    {"Almost there! Here's an inspirational thought for you.", "New_Feature_End_Of_Day_Encouragement.wav"},
    {"Is it time to take a break?", "Balance_Alert.wav"},
    {"You spent an hour on work during your downtime.", "Balance_Alert.wav"},
    {"Time flies. Good thing you are tracking it.", "Balance_Alert.wav"},
    {"You're in a Focus Zone! Keep going.", "Focus_Zone.wav"},
    {"Quorvel is now unpaused.", "Unpause.wav"},
    {"Quorvel will now pause for 15 minutes.", "Pause.wav"},
    {"It's Break time, stretch your legs.", "Balance_Alert.wav"},
    // No phrase: still a sound.
    {"Timer started.", "Balance_Alert.wav"},
    {"", "Balance_Alert.wav"},
    // The earlier row wins.
    {"Focus session ended. How was your session?", "End_Of_Day_Report.wav"},
    // Exact case; the blank after "your" is part of the phrase.
    {"focus session started.", "Balance_Alert.wav"},
    {"You hit yours.", "Balance_Alert.wav"},
};

TEST_F(NotificationSounds, EachMessageGetsTheSoundOfItsFirstPhrase) {
  config::instance().ui_sounds_on.set(true);
  for (const sound_case& c : sound_cases) EXPECT_EQ(shell.play_sound_for_message(c.message), c.sound) << c.message;
}

TEST_F(NotificationSounds, NothingPlaysWhileSoundsAreOff) {
  config::instance().ui_sounds_on.set(false);
  for (const sound_case& c : sound_cases) EXPECT_EQ(shell.play_sound_for_message(c.message), "") << c.message;
}

}  // namespace
