// Memory whose size the input decides: an allocation that fails says how
// much was asked for and what for, instead of a bare "out of memory".
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/messages.h"

// Makes `v` hold `count` copies of `fill`.  `count` is a double so that a
// product of sizes cannot wrap around.  When the memory cannot be had, or
// `count` is more than a vector can hold, fatal "<tag>: cannot allocate
// <bytes> bytes for <what>"; `v` is then unchanged.
template <class T>
void allocate(std::vector<T> &v, double count, const T &fill, const char *tag,
              const std::string &what)
{
    try {
        if (!(count >= 0) || count > static_cast<double>(v.max_size()))
            throw std::length_error("vector size");
        v.assign(static_cast<size_t>(count), fill);
    } catch (const std::bad_alloc &) {
        gerror3("%s: cannot allocate %.0f bytes for %s", tag, count * sizeof(T), what.c_str());
    } catch (const std::length_error &) {
        gerror3("%s: cannot allocate %.0f bytes for %s", tag, count * sizeof(T), what.c_str());
    }
}
