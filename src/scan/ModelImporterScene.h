#pragma once
// The gathering step of `load` on a scene already read, for the tests that build one by hand
// (the formats we read carry no node transforms).

#include "scan/ModelImporter.h"

struct aiScene;

namespace zevor::scan::ModelImporter {

// Every mesh reference of the node tree, placed by its accumulated transform. Throws ImportError.
ImportedModel fromScene(const aiScene& scene, const QString& name);

}  // namespace zevor::scan::ModelImporter
