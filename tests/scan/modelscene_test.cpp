// The gathering of a scene built by hand: each mesh reference placed by its node's accumulated
// transform (OBJ, PLY and STL files carry none), instances repeated, references checked.
#include "scan/ModelImporterScene.h"

#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <algorithm>

using namespace zevor::scan;
namespace mi = zevor::scan::ModelImporter;

namespace {

aiMesh* triangle() {
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    return mesh;
}

void refer(aiNode* node, std::initializer_list<unsigned> meshes) {
    delete[] node->mMeshes;
    node->mNumMeshes = unsigned(meshes.size());
    node->mMeshes = new unsigned[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), node->mMeshes);
}

}  // namespace

TEST(ModelScene, MeshReferencesArePlacedByTheirAccumulatedTransforms) {
    aiScene scene;
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1]{triangle()};
    scene.mRootNode = new aiNode("root");
    aiMatrix4x4::Translation(aiVector3D(10, 0, 0), scene.mRootNode->mTransformation);
    refer(scene.mRootNode, {0});
    auto* child = new aiNode("child");
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), child->mTransformation);
    refer(child, {0});
    child->mParent = scene.mRootNode;
    scene.mRootNode->mNumChildren = 1;
    scene.mRootNode->mChildren = new aiNode*[1]{child};

    const ImportedModel m = mi::fromScene(scene, "stanza.obj");
    using V = std::array<float, 3>;
    EXPECT_EQ(m.vertices, (std::vector<V>{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {10, 0, 0}, {12, 0, 0}, {10, 2, 0}}));
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    // A node naming a mesh the scene does not have, or a face past its mesh's vertices.
    refer(child, {0, 1});
    EXPECT_THROW(mi::fromScene(scene, "x"), mi::ImportError);
    refer(child, {0});
    scene.mMeshes[0]->mFaces[0].mIndices[2] = 3;
    try {
        mi::fromScene(scene, "x");
        ADD_FAILURE() << "gathered";
    } catch (const mi::ImportError& e) {
        EXPECT_EQ(e.kind(), mi::ImportError::Kind::damaged);
    }
}
