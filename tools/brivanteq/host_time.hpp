// Time stamps of the host's event lines.
#ifndef BRIVANTEQ_HOST_TIME_HPP
#define BRIVANTEQ_HOST_TIME_HPP

#include <string>

namespace brivanteq {

// The local time of day as "HH:MM:SS.mmm".
std::string clockText();

} // namespace brivanteq

#endif
