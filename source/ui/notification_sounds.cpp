// Choosing the notification sound for a message.
#include "ui/notification_sounds.h"

#include <array>

namespace qv {
namespace {

struct phrase_sound {
  std::string_view phrase;
  std::string_view sound;
};

// Searched in this order: an earlier phrase wins over a later one in the same
// message.
constexpr std::array<phrase_sound, 16> phrase_table{{
    {"Your Focus Work goal today is", "Morning_Forecast.wav"},
    {"How was your", "End_Of_Day_Report.wav"},
    {"Time to refocus!", "Distracted.wav"},
    {"You have a meeting at", "Meeting_Soon.wav"},
    {"You hit your ", "Focus_Goal_Hit.wav"},
    {"Starting Automatic Focus Session", "Focus_Session_Start.wav"},
    {"Focus session started", "Focus_Session_Start.wav"},
    {"Focus session ended", "End_Of_Session_Report.wav"},
    {"Almost there! Here's an inspirational thought", "New_Feature_End_Of_Day_Encouragement.wav"},
    {"Is it time to take a break?", "Balance_Alert.wav"},
    {"on work during your downtime", "Balance_Alert.wav"},
    {"Time flies. Good thing", "Balance_Alert.wav"},
    {"You're in a Focus Zone!", "Focus_Zone.wav"},
    {"unpaused", "Unpause.wav"},
    {"Quorvel will now pause", "Pause.wav"},
    {"It's Break time", "Balance_Alert.wav"},
}};

// Any other message still gets a sound.
constexpr std::string_view fallback_sound = "Balance_Alert.wav";

}  // namespace

std::string notification_sound_for(std::string_view message) {
  for (const phrase_sound& row : phrase_table)
    if (message.find(row.phrase) != std::string_view::npos) return std::string(row.sound);
  return std::string(fallback_sound);
}

}  // namespace qv
