// The one way a constant table is made: built on first use into an owned
// array, put in a static cell, and handed out read-only from then on.
#pragma once

#include "memory/mv_static.hpp"
#include "platform/once.hpp"

namespace vestra {

// The cell kept by `once`, holding what `build` returned on the first call.
template <class Array, class Build>
const MV_STATIC<Array>& constant_table(ONCE<MV_STATIC<Array>>& once, Build build) {
    return once.get([&build] {
        MV_STATIC<Array> cell;
        cell.put(build());
        return cell;
    });
}

}  // namespace vestra
