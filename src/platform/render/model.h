#pragma once
// Models: glTF 2.0 binary files (.glb) read into one flat-coloured mesh each, so a model
// draws as one instanced kind like a primitive. Every triangle primitive of the default
// scene is taken with its node's transform; a vertex's colour is its material's base colour
// times its COLOR_0. Parts whose material is named "Tint" (or "Tint." and more, as Blender
// names copies) are painted by the renderer's colour as well (a car's paint, a trailer's body, a person's shirt); the rest keep their
// own. Textures are not drawn. glTF's axes (x left) are turned into ours (x right).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/mesh.h"

namespace convoy {

struct Model {
    MeshData mesh;             // positions and triangles in our axes; colours RGBA8, alpha 255 on tinted parts
    Bounds bounds;             // around every vertex
    bool doubleSided = false;  // a material asks for both sides: no face is left out
    int id = -1;               // its place in the model library, from 0
};

// Reads a .glb file. Null with `error` set to one line ("<file>: <reason>") when the file is
// missing, is not binary glTF, or holds data that does not fit together.
std::unique_ptr<Model> readModelFile(const std::filesystem::path& file, std::string& error);
// The same from bytes in memory; `label` names them in the error.
std::unique_ptr<Model> readModelBytes(const std::vector<uint8_t>& bytes, const std::string& label, std::string& error);

// The model a renderer names: its path resolved against the run's assets folder (or as it
// stands when absolute), read once per path and kept for the run. Null when it cannot be read;
// the reason is logged once per path and returned in `error`.
const Model* libraryModel(const std::string& path, std::string* error = nullptr);
// The file that path names.
std::filesystem::path modelFile(const std::filesystem::path& assets, const std::string& path);

// For --check-scenes: the reason a renderer's model path is wrong under `assets`, or empty
// (no model named, or one that reads).
std::string modelPathProblem(const std::filesystem::path& assets, const std::string& path);

}  // namespace convoy
