#pragma once

// What a memory access did: counts and addresses of the whole transfer and of its last chunk,
// with the last chunk's data and, when verified, each of its bytes as written and read back.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

// One byte of a verified chunk.
struct CxVerifiedByte {
    std::uint32_t mismatch = 0;
    std::uint32_t address = 0;
    std::uint8_t written = 0;
    std::uint8_t readBack = 0;
    std::uint8_t reserved[2] = {};
};

struct CxTransferResult {
    static constexpr std::size_t chunkBytes = 60;

    // A caller with an older, shorter record gets only that much back.
    std::uint32_t size = 1316;
    std::uint32_t direction = 0;
    std::uint32_t memoryType = 0;
    // A read never asks for more than the caller's buffer holds.
    std::uint32_t requestedCount = 0;
    std::uint32_t transferredCount = 0;
    std::uint32_t remainingCount = 0;
    // What a verified write found wrong; ApplyPatch sums it over its records.
    std::uint32_t mismatchCount = 0;
    std::uint32_t reserved28 = 0;
    std::uint32_t lastChunkCount = 0;
    // Kept equal to mismatchCount: callers read either.
    std::uint32_t secondMismatchCount = 0;
    std::uint32_t reserved40 = 0;
    // The progress callback sees the chunk's; the caller, once done, the whole transfer's.
    std::uint32_t firstAddress = 0;
    std::uint32_t lastAddress = 0;
    std::uint32_t verified = 0;
    // What went over the wire last, whichever way.
    std::uint8_t lastChunkData[chunkBytes] = {};
    CxVerifiedByte verifiedBytes[chunkBytes] = {};
    std::uint8_t reserved836[480] = {};
};

static_assert(sizeof(CxVerifiedByte) == 12);
static_assert(sizeof(CxTransferResult) == 1316);
static_assert(offsetof(CxTransferResult, mismatchCount) == 24);
static_assert(offsetof(CxTransferResult, lastChunkCount) == 32);
static_assert(offsetof(CxTransferResult, firstAddress) == 44);
static_assert(offsetof(CxTransferResult, verified) == 52);
static_assert(offsetof(CxTransferResult, lastChunkData) == 56);
static_assert(offsetof(CxTransferResult, verifiedBytes) == 116);
static_assert(offsetof(CxTransferResult, reserved836) == 836);

} // namespace cxaudio
