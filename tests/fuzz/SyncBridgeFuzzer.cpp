// Fuzz target: the bridge encoding the application reads from the sync engine, which carries what
// peers sent (catalogues of songs, their errors). The first byte chooses the value ('0' a list of song
// entries, '1' one entry, '2' a sync error, '3' an optional text, '4' a byte string); the rest is the
// buffer. A read either fails with the bridge's own error or gives a value that writes and reads back
// the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sync-bridge/Converters.h"

namespace {

using namespace harmolade::sync;

template <class Converter>
void readBack(const std::uint8_t* data, std::size_t size) {
    ByteReader reader(data, size);
    const auto value = Converter::read(reader);
    if (reader.hasRemaining()) return;  // what liftFromBuffer refuses as incomplete data
    ByteWriter writer;
    Converter::write(value, writer);
    ByteReader again(reinterpret_cast<const std::uint8_t*>(writer.bytes().constData()),
                     static_cast<std::uint64_t>(writer.bytes().size()));
    if (!(Converter::read(again) == value) || again.hasRemaining()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    try {
        switch (static_cast<std::uint8_t>(data[0] - '0') % 5) {
        case 0: readBack<FfiConverterSequenceTypeSongEntry>(body, length); break;
        case 1: readBack<FfiConverterTypeSongEntry>(body, length); break;
        case 2: readBack<FfiConverterTypeSyncError>(body, length); break;
        case 3: readBack<FfiConverterOptionString>(body, length); break;
        default: readBack<FfiConverterBytes>(body, length); break;
        }
    } catch (const BridgeInternalError&) {
    }
    return 0;
}
