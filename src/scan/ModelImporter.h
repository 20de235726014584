#pragma once
// 3D model files read into one list of vertices and triangles, turned into metres with y up and
// cut into scan pieces. Pure functions: they touch no shared state and run on any thread.

#include "devicelink/ScanProtocol.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace zevor::scan {

struct ImportedModel {
    QString name;  // the file's last path component
    std::vector<std::array<float, 3>> vertices;
    std::vector<uint32_t> indices;  // three per triangle, never empty after a load
};

enum class ModelUnit { meters, centimeters, millimeters, inches, feet };

struct ModelImportOptions {
    ModelUnit unit = ModelUnit::meters;
    bool zUp = false;
    bool recenter = true;
    std::optional<float> realLength;  // metres of the longest side in plan; used when above 0
    bool operator==(const ModelImportOptions&) const = default;
};

namespace ModelImporter {

class ImportError : public std::exception {
public:
    enum class Kind { unsupported, unreadable, empty, damaged };
    explicit ImportError(Kind kind, QString extension = {}) : kind_(kind), extension_(std::move(extension)) {}
    Kind kind() const { return kind_; }
    const QString& extension() const { return extension_; }
    // The Italian text shown to the user.
    QString description() const;
    const char* what() const noexcept override { return "ImportError"; }

private:
    Kind kind_;
    QString extension_;
};

inline constexpr int64_t kMaxVertices = 49999999;
inline constexpr int64_t kMaxIndices = 149999999;
inline constexpr size_t kPacketIndices = 900000;

// Every extension a model file may have, lower case: the open panel and the files handed to the
// application use this one list. Only OBJ, PLY and STL are read.
const QStringList& fileExtensions();
bool canRead(const QString& lowerExtension);

// Throws ImportError.
ImportedModel load(const QString& path);

const QList<ModelUnit>& allUnits();
QString label(ModelUnit unit);
std::optional<ModelUnit> unitFromLabel(const QString& label);
float metresPerUnit(ModelUnit unit);

ModelUnit guessUnit(const ImportedModel& model);
devicelink::Matrix4 baseTransform(const ImportedModel& model, const ModelImportOptions& options);
devicelink::Matrix4 transform(const ImportedModel& model, const ModelImportOptions& options);
std::array<float, 3> dimensions(const ImportedModel& model, const ModelImportOptions& options);
std::vector<devicelink::ScanMeshPacket> packets(const ImportedModel& model, const ModelImportOptions& options);

// The point (x, y, z, 1) through a column-major matrix, the fourth component dropped.
std::array<float, 3> apply(const devicelink::Matrix4& m, const std::array<float, 3>& p);

}  // namespace ModelImporter
}  // namespace zevor::scan
