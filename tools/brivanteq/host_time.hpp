// Time stamps of the host's output lines.
#ifndef BRIVANTEQ_HOST_TIME_HPP
#define BRIVANTEQ_HOST_TIME_HPP

#include <string>

namespace brivanteq {

// The local time of day as "HH:MM:SS.mmm" (event lines).
std::string clockText();

// The UTC date and time as "YYYY-MM-DDTHH:MM:SS.mmmZ" (JSON lines).
std::string utcTimeText();

} // namespace brivanteq

#endif
