// Internal header of the xmptemporal tool, not API: the names the command line gives the
// values of an enumeration, one table of them in help order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace xmptemporal::detail {

template <class E>
struct NamedValue {
    E value;
    const char* name;
};

// The value's name; "" for a value the table leaves out.
template <class E, std::size_t N>
const char* NameIn(const NamedValue<E> (&table)[N], E value) {
    for (const NamedValue<E>& v : table) {
        if (v.value == value) {
            return v.name;
        }
    }
    return "";
}

// False, and *value untouched, for a name the table does not hold.
template <class E, std::size_t N>
bool ValueIn(const NamedValue<E> (&table)[N], const std::string& name, E* value) {
    for (const NamedValue<E>& v : table) {
        if (name == v.name) {
            *value = v.value;
            return true;
        }
    }
    return false;
}

template <class E, std::size_t N>
std::vector<std::string> NamesIn(const NamedValue<E> (&table)[N]) {
    std::vector<std::string> names;
    for (const NamedValue<E>& v : table) {
        names.push_back(v.name);
    }
    return names;
}

}  // namespace xmptemporal::detail
