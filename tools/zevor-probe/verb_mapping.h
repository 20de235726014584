#pragma once
// The mapping window of a `zevor-probe run`, for other probe files that add
// words under `mapping` or fields to its dump section.

#include "Script.h"

#include <QStringList>

namespace zevor {
class MappingEditorWindow;
}

namespace probe {

// The open window, or null.
zevor::MappingEditorWindow* mappingWindow();

// `mapping WORD …`: `parts` holds WORD and what follows; the window is open.
using MappingVerb = std::function<std::optional<QString>(ScriptContext&, zevor::MappingEditorWindow&,
                                                         const QStringList& parts)>;
bool registerMappingVerb(const char* word, MappingVerb verb);

// A field of the `mapping` dump section while the window is open.
using MappingField = std::function<zevor::Json(ScriptContext&, zevor::MappingEditorWindow&)>;
bool registerMappingField(const char* name, MappingField field);

}  // namespace probe
