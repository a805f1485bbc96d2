#include "host_time.hpp"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace brivanteq {

std::string clockText()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    localtime_r(&tv.tv_sec, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

} // namespace brivanteq
