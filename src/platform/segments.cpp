// Segment memory: every segment owns 64 KB of backing bytes from the start, so
// growing it never moves it and every offset handed out stays valid. The bytes
// are mapped zero pages: a page costs memory only once it is written.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "platform/doscalls.h"
#include "platform/platform.h"

namespace {

constexpr ULONG kSegmentLimit = 65536;
// The bookkeeping at the start of a prepared segment; no block starts there,
// so a block's offset is never 0.
constexpr ULONG kSubHeaderSize = 8;
constexpr ULONG kSubGranule = kSubAllocGranule;
// Blocks are aligned because the backing bytes are: they start on a page.
static_assert(4096 % kSubGranule == 0);
static_assert(kSubHeaderSize % kSubGranule == 0);

ULONG SegmentSize(USHORT size) {
  return size == 0 ? kSegmentLimit : size;
}

Segment* FindSegment(SEL sel) {
  auto& segments = CurrentPlatform().segments;
  const auto found = segments.find(sel);
  return found == segments.end() ? nullptr : &found->second;
}

}  // namespace

void SegmentBytesRelease::operator()(BYTE* bytes) const {
  munmap(bytes, kSegmentLimit);
}

USHORT DosAllocSeg(USHORT usSize, SEL* psel, USHORT /*fsAlloc*/) {
  Platform& platform = CurrentPlatform();
  void* const pages =
      mmap(nullptr, kSegmentLimit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  Segment segment;
  segment.bytes.reset(static_cast<BYTE*>(pages));
  segment.size = SegmentSize(usSize);
  SEL sel = platform.next_selector;
  while (sel == 0 || platform.segments.count(sel) != 0) {
    sel = static_cast<SEL>(sel + 8);
  }
  platform.next_selector = static_cast<SEL>(sel + 8);
  platform.segments.emplace(sel, std::move(segment));
  *psel = sel;
  return NO_ERROR;
}

USHORT DosReallocSeg(USHORT usNewSize, SEL sel) {
  Segment* segment = FindSegment(sel);
  if (segment == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  const ULONG new_size = SegmentSize(usNewSize);
  if (new_size > segment->size) {
    std::memset(segment->bytes.get() + segment->size, 0, new_size - segment->size);
  }
  segment->size = new_size;
  return NO_ERROR;
}

USHORT DosFreeSeg(SEL sel) {
  return CurrentPlatform().segments.erase(sel) == 1 ? NO_ERROR : ERROR_INVALID_HANDLE;
}

USHORT DosSizeSeg(SEL sel, ULONG* pulSize) {
  const Segment* segment = FindSegment(sel);
  if (segment == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  *pulSize = segment->size;
  return NO_ERROR;
}

USHORT DosSubSet(SEL sel, USHORT fFlags, USHORT usSize) {
  Segment* segment = FindSegment(sel);
  if (segment == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  const ULONG size = SegmentSize(usSize);
  if (size > segment->size || size <= kSubHeaderSize) {
    return ERROR_INVALID_PARAMETER;
  }
  if (fFlags == 1) {
    segment->prepared = true;
    segment->sub_next = kSubHeaderSize;
  } else if (!segment->prepared || size < segment->sub_size) {
    return ERROR_INVALID_PARAMETER;
  }
  segment->sub_size = size;
  return NO_ERROR;
}

USHORT DosSubAlloc(SEL sel, USHORT* pusOffset, USHORT usSize) {
  Segment* segment = FindSegment(sel);
  if (segment == nullptr) {
    return ERROR_INVALID_HANDLE;
  }
  if (!segment->prepared || usSize == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  const ULONG block = (ULONG{usSize} + kSubGranule - 1) / kSubGranule * kSubGranule;
  if (segment->sub_next + block > segment->sub_size || segment->sub_next > 0xFFFF) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *pusOffset = static_cast<USHORT>(segment->sub_next);
  segment->sub_next += block;
  return NO_ERROR;
}

void* MAKEP(SEL sel, USHORT usOffset) {
  Segment* segment = FindSegment(sel);
  if (segment == nullptr || usOffset >= segment->size) {
    return nullptr;
  }
  return segment->bytes.get() + usOffset;
}
