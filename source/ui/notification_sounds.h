// Which notification sound goes with a message text. The texts come from the
// client itself and from the service's alerts and notifications; the sound
// files lie, under these fixed names, in the assets folder beside the program.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The sound file of the first phrase of the table that occurs in `message`
// (exact, case-sensitive), or "Balance_Alert.wav" when none does.
std::string notification_sound_for(std::string_view message);

}  // namespace qv
