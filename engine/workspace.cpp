#include "engine/workspace.h"

#include <new>
#include <sys/mman.h>

namespace lamivex {

void* MapFreshPages(std::size_t bytes)
{
    void* const pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return pages;
}

void UnmapPages(void* pages, std::size_t bytes) { ::munmap(pages, bytes); }

}  // namespace lamivex
