// A cell holding one value for the whole run: the form in which every
// constant table is kept once it is built. Tested by
// tests/memory/static_and_va_list_test.cpp.
#pragma once

#include <utility>

#include "platform/type_registry.hpp"

namespace vestra {

TYPE_ID register_static_cell_class(TYPE_ID held_type);

template <class G>
class MV_STATIC {
public:
    // A fresh cell holds G's default: a null view for a view class, 0 for a
    // number. An object put in the cell is moved in, never copied.
    const G& item() const { return item_; }
    void put(G value) { item_ = std::move(value); }

    static TYPE_ID type_id() {
        static const TYPE_ID id = register_static_cell_class(type_id_of<G>());
        return id;
    }

private:
    G item_{};
};

}  // namespace vestra
