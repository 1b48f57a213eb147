// Memory for KLU that is used again.
#include "circuit/klu_memory.h"

#include <cstdlib>
#include <cstring>

#include <SuiteSparse_config.h>

namespace {

// In front of every block: its usable size.  16 bytes keep the block as
// aligned as malloc's.
struct alignas(16) Header {
    std::size_t size;
};

// The kept blocks of one size, linked through their first bytes.
struct FreeList {
    std::size_t size = 0;  // 0: unused
    void *head = nullptr;
};

FreeList g_lists[kKluMemoryLists];
std::size_t g_kept = 0;
long g_fresh = 0;
bool g_installed = false;

Header *header(void *p)
{
    return static_cast<Header *>(p) - 1;
}

// n rounded up to 16 bytes (at least 16, so that a kept block holds its
// link); 0 when that overflows.
std::size_t rounded(std::size_t n)
{
    if (n > static_cast<std::size_t>(-1) - 2 * sizeof(Header))
        return 0;
    return n == 0 ? 16 : (n + 15) / 16 * 16;
}

FreeList *list_of(std::size_t size)
{
    for (FreeList &l : g_lists)
        if (l.size == size)
            return &l;
    return nullptr;
}

void *take(std::size_t n)
{
    const std::size_t size = rounded(n);
    if (size == 0)
        return nullptr;
    if (FreeList *l = list_of(size); l && l->head) {
        void *p = l->head;
        std::memcpy(&l->head, p, sizeof(void *));
        g_kept -= size;
        return p;
    }
    auto *h = static_cast<Header *>(std::malloc(sizeof(Header) + size));
    if (!h)
        return nullptr;
    g_fresh++;
    h->size = size;
    return h + 1;
}

void give_back(void *p)
{
    if (!p)
        return;
    const std::size_t size = header(p)->size;
    FreeList *l = list_of(size);
    if (!l)
        l = list_of(0);
    if (!l || g_kept + size > kKluMemoryKept) {
        std::free(header(p));
        return;
    }
    l->size = size;
    std::memcpy(p, &l->head, sizeof(void *));
    l->head = p;
    g_kept += size;
}

void *take_zeroed(std::size_t count, std::size_t n)
{
    if (n != 0 && count > static_cast<std::size_t>(-1) / n)
        return nullptr;
    void *p = take(count * n);
    if (p)
        std::memset(p, 0, count * n);
    return p;
}

// A block of n bytes holding what p held; p itself when it is large
// enough.  On failure p stays as it was, as with realloc.
void *resize(void *p, std::size_t n)
{
    if (!p)
        return take(n);
    const std::size_t old = header(p)->size;
    if (n <= old)
        return p;
    void *q = take(n);
    if (!q)
        return nullptr;
    std::memcpy(q, p, old);
    give_back(p);
    return q;
}

}  // namespace

void klu_memory_install()
{
    if (g_installed)
        return;
    g_installed = true;
    SuiteSparse_config.malloc_func = take;
    SuiteSparse_config.calloc_func = take_zeroed;
    SuiteSparse_config.realloc_func = resize;
    SuiteSparse_config.free_func = give_back;
}

long klu_memory_fresh_blocks()
{
    return g_fresh;
}
