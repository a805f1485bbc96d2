// What the public TCP objects (channel, listener, proposal) share: the optional QoS stack, map stack
// and filter, compiled in when their subsystems are part of the build.
#ifndef IN_TCP_CHANNEL_SUPPORT_HPP
#define IN_TCP_CHANNEL_SUPPORT_HPP

#include "in/tcp/in_tcp_address.h"
#include "tr/tr_anchor.h"
#include "tr/tr_stream.h"

#if __has_include("in/qos/in_qos_stack.h")
#include "in/qos/in_qos_stack.h"
#define IN___TCP_HAVE_QOS_STACK 1
#endif
#if __has_include("in/filter/in_filter.h")
#include "in/filter/in_filter.h"
#define IN___TCP_HAVE_FILTER 1
#endif
#if __has_include("in/map/in_map_stack.h") && __has_include("in/map/in_map_stack_peer.h")
#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_peer.h"
#define IN___TCP_HAVE_MAP_STACK 1
#endif

typedef struct IN_QOS_STACK IN_QOS_STACK;
typedef struct IN_MAP_STACK IN_MAP_STACK;
typedef struct IN_FILTER IN_FILTER;

namespace in_tcp {

// Links the optional stacks' streams below stream (anchors of kind 9).
inline void anchorOptional(TR_STREAM *stream, IN_QOS_STACK *qos, IN_MAP_STACK *map, IN_FILTER *filter)
{
#ifdef IN___TCP_HAVE_QOS_STACK
    if (qos) {
        TR_ANCHOR *a = trAnchorCreate(stream, 9);
        inQosStackTraceCompleteAnchor(qos, a);
        pbObjRelease(a);
    }
#else
    (void)qos;
#endif
#ifdef IN___TCP_HAVE_MAP_STACK
    if (map) {
        TR_ANCHOR *a = trAnchorCreate(stream, 9);
        inMapStackTraceCompleteAnchor(map, a);
        pbObjRelease(a);
    }
#else
    (void)map;
#endif
#ifdef IN___TCP_HAVE_FILTER
    if (filter) {
        TR_ANCHOR *a = trAnchorCreate(stream, 9);
        inFilterTraceCompleteAnchor(filter, a);
        pbObjRelease(a);
    }
#else
    (void)filter;
#endif
}

// Whether the filter admits the remote address. Without the filter subsystem in the build no
// filter object can exist, so a given one is a broken precondition.
inline bool filterAdmits(IN_FILTER *filter, IN_TCP_ADDRESS *remote)
{
#ifdef IN___TCP_HAVE_FILTER
    return inFilterCheckTcpAddress(filter, remote);
#else
    (void)remote;
    PB_ASSERT(!filter);
    return true;
#endif
}

} // namespace in_tcp

#endif
