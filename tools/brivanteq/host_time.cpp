#include "host_time.hpp"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace brivanteq {

namespace {

struct Now {
    struct tm tm;
    int ms;
};

Now now(bool utc)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    Now n;
    if (utc)
        gmtime_r(&tv.tv_sec, &n.tm);
    else
        localtime_r(&tv.tv_sec, &n.tm);
    n.ms = static_cast<int>(tv.tv_usec / 1000);
    return n;
}

} // namespace

std::string clockText()
{
    const Now n = now(false);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec, n.ms);
    return buf;
}

std::string utcTimeText()
{
    const Now n = now(true);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", n.tm.tm_year + 1900, n.tm.tm_mon + 1,
                  n.tm.tm_mday, n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec, n.ms);
    return buf;
}

} // namespace brivanteq
