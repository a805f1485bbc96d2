// What the public UDP objects (channel, multicast receiver) share: the optional QoS stack, map stack
// and filter, compiled in when their subsystems are part of the build.
#ifndef IN_UDP_CHANNEL_SUPPORT_HPP
#define IN_UDP_CHANNEL_SUPPORT_HPP

#include "in/udp/in_udp_address.h"
#include "pb/pb_ref.hpp"
#include "tr/tr_anchor.h"
#include "tr/tr_stream.h"

#if __has_include("in/qos/in_qos_stack.h")
#include "in/qos/in_qos_stack.h"
#define IN___UDP_HAVE_QOS_STACK 1
#endif
#if __has_include("in/filter/in_filter.h")
#include "in/filter/in_filter.h"
#define IN___UDP_HAVE_FILTER 1
#endif
#if __has_include("in/map/in_map_stack.h") && __has_include("in/map/in_map_stack_peer.h")
#include "in/map/in_map_stack.h"
#include "in/map/in_map_stack_peer.h"
#define IN___UDP_HAVE_MAP_STACK 1
#endif

typedef struct IN_QOS_STACK IN_QOS_STACK;
typedef struct IN_MAP_STACK IN_MAP_STACK;
typedef struct IN_FILTER IN_FILTER;

namespace in_udp {

// Links the optional stacks' streams below stream (anchors of kind 9), in this order.
inline void anchorOptional(TR_STREAM *stream, IN_QOS_STACK *qos, IN_MAP_STACK *map, IN_FILTER *filter)
{
#ifdef IN___UDP_HAVE_QOS_STACK
    if (qos) {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(stream, 9));
        inQosStackTraceCompleteAnchor(qos, a.get());
    }
#else
    PB_ASSERT(!qos);
#endif
#ifdef IN___UDP_HAVE_MAP_STACK
    if (map) {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(stream, 9));
        inMapStackTraceCompleteAnchor(map, a.get());
    }
#else
    PB_ASSERT(!map);
#endif
#ifdef IN___UDP_HAVE_FILTER
    if (filter) {
        pb::Ref<TR_ANCHOR> a(trAnchorCreate(stream, 9));
        inFilterTraceCompleteAnchor(filter, a.get());
    }
#else
    PB_ASSERT(!filter);
#endif
}

// Whether the filter admits the address. Without the filter subsystem in the build no filter object
// can exist, so a given one is a broken precondition.
inline bool filterAdmits(IN_FILTER *filter, IN_UDP_ADDRESS *address)
{
#ifdef IN___UDP_HAVE_FILTER
    return inFilterCheckUdpAddress(filter, address);
#else
    (void)address;
    PB_ASSERT(!filter);
    return true;
#endif
}

} // namespace in_udp

#endif
