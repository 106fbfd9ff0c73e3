// Feeds arbitrary bytes to the model reader as a .glb file. It must answer every input with a
// model or one error line, never a crash or a read outside the file's buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    auto model = convoy::readModelBytes(bytes, "fuzz.glb", error);
    if (!model && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    if (model)
        for (uint32_t i : model->mesh.indices)
            if (i >= model->mesh.positions.size() / 3) __builtin_trap();
    return 0;
}
