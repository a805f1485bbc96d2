// The stream object: a handle on its record.
#ifndef TR_STREAM_IMP_HPP
#define TR_STREAM_IMP_HPP

#include "tr/tr_file.hpp"
#include "tr/tr_registry.hpp"
#include "tr/tr_stream.h"

struct TR_STREAM {
    PB___OBJ_HEADER header;
    tr::RecordPtr record;
};

namespace tr {

inline bool fileWriting()
{
    return FileWriter::instance().writing();
}

// One line for the trace file, head and then tail escaped; callers check fileWriting() first, to
// skip building the parts.
inline void fileLine(const Record &rec, std::string_view head, std::string_view tail = {})
{
    FileWriter::instance().line(rec.pending(), rec.id, rec.name(), head, tail);
}

} // namespace tr

#endif
