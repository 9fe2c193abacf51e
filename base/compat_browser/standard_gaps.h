// Pieces of the standard library that the web build's compiler does not have yet, read before every
// source file of that build.
#pragma once

#include <memory>
#include <type_traits>

#ifndef __cpp_lib_smart_ptr_for_overwrite
// NOLINTBEGIN(readability-identifier-naming): the standard library's own names
namespace std {

template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}

template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}

} // namespace std
// NOLINTEND(readability-identifier-naming)
#endif
