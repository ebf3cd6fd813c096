/*
 * Decodes one LZVN payload by reading an opcode at a time, each giving a number of literals, a
 * match length or both. The opcode is first sorted into a kind, then its fields are unpacked, and
 * one shared tail copies the literals and then the match. The last distance carries over from
 * opcode to opcode, so some kinds can leave it out. Lengths are checked before each copy, and
 * bytes already appended stay in the output on failure.
 */
#include "shared/lzfse/Lzvn.h"

#include <cstring>

namespace harmolade::lzfse::detail {

namespace {

enum class Op { smallDistance, mediumDistance, largeDistance, previousDistance, smallMatch, largeMatch,
                smallLiteral, largeLiteral, nop, endOfStream, undefined };

// The order of tests matters: single values and whole ranges must be taken out before the low
// three bits decide. So 0x46 means a previous distance, while 0x1E is undefined.
Op classify(std::uint8_t op) {
    if (op == 0x06) return Op::endOfStream;
    if (op == 0x0E || op == 0x16) return Op::nop;
    if (op >= 0xF0) return op == 0xF0 ? Op::largeMatch : Op::smallMatch;
    if (op >= 0xE0) return op == 0xE0 ? Op::largeLiteral : Op::smallLiteral;
    if ((op >= 0x70 && op <= 0x7F) || (op >= 0xD0 && op <= 0xDF)) return Op::undefined;
    if (op >= 0xA0 && op <= 0xBF) return Op::mediumDistance;
    switch (op & 7) {
    case 7: return Op::largeDistance;
    case 6: return op < 0x40 ? Op::undefined : Op::previousDistance;  // no literal: only nop and end above
    default: return Op::smallDistance;
    }
}

}  // namespace

bool decodeLzvn(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out, std::size_t windowStart,
                std::uint32_t rawBytes) {
    const std::uint8_t* p = payload.data();
    const std::size_t size = payload.size();
    const std::size_t blockStart = out.size();
    std::size_t pos = 0;
    std::size_t distance = 0;  // no previous distance yet
    for (;;) {
        if (pos >= size) return false;
        const std::uint8_t op = p[pos];
        std::size_t opLength = 1, literal = 0, match = 0;
        const Op kind = classify(op);
        auto need = [&](std::size_t n) { return size - pos >= n; };
        switch (kind) {
        case Op::endOfStream:
            // The marker takes eight bytes and must close the payload and the block.
            return need(8) && pos + 8 == size && out.size() - blockStart == rawBytes;
        case Op::nop: ++pos; continue;
        case Op::undefined: return false;
        case Op::smallLiteral: literal = op & 15u; break;
        case Op::largeLiteral:
            if (!need(2)) return false;
            opLength = 2;
            // Carries on where the small form ends: 15 is its largest count, and a second byte of
            // 0 means 16.
            literal = p[pos + 1] + 16u;
            break;
        case Op::smallMatch: match = op & 15u; break;
        case Op::largeMatch:
            if (!need(2)) return false;
            opLength = 2;
            match = p[pos + 1] + 16u;
            break;
        case Op::smallDistance:
            if (!need(2)) return false;
            opLength = 2;
            // Bytes 0x48 0x05 give 1 literal, a match of 4 and distance 5.
            literal = op >> 6;
            match = ((op >> 3) & 7u) + 3;
            distance = (std::size_t(op & 7u) << 8) | p[pos + 1];
            break;
        case Op::mediumDistance: {
            if (!need(3)) return false;
            opLength = 3;
            const std::uint32_t rest = p[pos + 1] | std::uint32_t(p[pos + 2]) << 8;
            // Bytes 0xA9 0x16 0x00 give 1 literal, a match of 9 and distance 5; the low two bits
            // of the second byte complete the match length.
            literal = (op >> 3) & 3u;
            match = (((op & 7u) << 2) | (rest & 3u)) + 3;
            distance = rest >> 2;
            break;
        }
        case Op::largeDistance:
            if (!need(3)) return false;
            opLength = 3;
            literal = op >> 6;
            match = ((op >> 3) & 7u) + 3;
            distance = p[pos + 1] | std::size_t(p[pos + 2]) << 8;
            break;
        case Op::previousDistance:
            literal = op >> 6;
            match = ((op >> 3) & 7u) + 3;
            break;
        }
        pos += opLength;
        if (literal > size - pos) return false;
        // Checked before copying, so the block never grows past `rawBytes`.
        if (out.size() - blockStart + literal + match > rawBytes) return false;
        out.insert(out.end(), p + pos, p + pos + literal);
        pos += literal;
        // Literal-only opcodes stop here, as they may come before any distance is set.
        if (match == 0) continue;
        // The literals just appended count as part of the window.
        if (distance == 0 || distance > out.size() - windowStart) return false;
        const std::size_t at = out.size();
        out.resize(at + match);
        std::uint8_t* dst = out.data() + at;
        const std::uint8_t* src = dst - distance;
        // Copies forward byte by byte, because a match longer than its distance repeats its own
        // output.
        for (std::size_t i = 0; i < match; ++i) dst[i] = src[i];
    }
}

}  // namespace harmolade::lzfse::detail
