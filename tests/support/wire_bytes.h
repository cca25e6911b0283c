// Byte-level helpers for tests that script exact frames on the line.
#pragma once

#include "frame_codec.h"
#include "scripted_board.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace morvane::test {

using Bytes = std::vector<uint8_t>;

// The wire form of one frame for `key` carrying `payload`.
inline Bytes Wire(Key key, const Bytes& payload) {
    return link::EncodeFrame(key.target, key.kind, key.command, payload);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Frames for every command code of `target` and `kind` that is not in `known`, each
// carrying `payload`: traffic that no waiting call may take as its answer.
inline Bytes FramesForUnknownCodes(uint8_t target, uint8_t kind, std::initializer_list<uint8_t> known,
                                   const Bytes& payload) {
    Bytes all;
    for (int code = 0; code <= 0xFF; ++code) {
        if (std::find(known.begin(), known.end(), code) != known.end()) continue;
        const Bytes frame = Wire({target, kind, static_cast<uint8_t>(code)}, payload);
        all.insert(all.end(), frame.begin(), frame.end());
    }
    return all;
}

// Command codes of the requests the board has seen, in order.
inline Bytes RequestedCodes(ScriptedBoard& board) {
    Bytes codes;
    for (const auto& request : board.Requests()) codes.push_back(request.command);
    return codes;
}

}  // namespace morvane::test
