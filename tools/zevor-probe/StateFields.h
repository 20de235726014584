/*
 * Type-checked reads from one JSON object into variables the caller has already set to defaults. A
 * caller builds a StateFields around the object, a path prefix and an error slot, calls one read
 * per field, then looks at the slot once at the end. Reads go on after a failure, so fields read
 * later may still be filled.
 */
#pragma once
// Reading a stand-in's fields from a script's JSON: each read leaves the value alone when the key is
// absent, and the first field of the wrong type names itself in `error`.

#include "model/Json.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace probe {

// Holds references to the object and the error slot, so both must outlive it.
struct StateFields {
    const zevor::Json& object;
    QString where;
    std::optional<QString>& error;

    bool has(const char* key) const { return object.contains(key); }
    // Keeps the first error: with `where` "slot" and key "port", a later failure cannot replace
    // "slot.port vuole un numero".
    void fail(const char* key, const char* wanted) {
        if (!error) error = where + QStringLiteral(".%1 vuole %2").arg(QLatin1String(key), QLatin1String(wanted));
    }
    void flag(const char* key, bool& out) {
        if (!has(key)) return;
        if (object[key].is_boolean()) out = object[key].get<bool>();
        else fail(key, "true o false");
    }
    void text(const char* key, QString& out) {
        if (!has(key)) return;
        if (object[key].is_string()) out = QString::fromStdString(object[key].get<std::string>());
        else fail(key, "un testo");
    }
    void optionalText(const char* key, std::optional<QString>& out) {
        if (!has(key)) return;
        if (object[key].is_null()) out.reset();
        else if (object[key].is_string()) out = QString::fromStdString(object[key].get<std::string>());
        else fail(key, "un testo o null");
    }
    template <typename T>
    void number(const char* key, T& out) {
        if (!has(key)) return;
        if (object[key].is_number()) out = object[key].get<T>();
        else fail(key, "un numero");
    }
    void optionalNumber(const char* key, std::optional<double>& out) {
        if (!has(key)) return;
        if (object[key].is_null()) out.reset();
        else if (object[key].is_number()) out = object[key].get<double>();
        else fail(key, "un numero o null");
    }
    // Collects into a local list, so one wrong element leaves `out` as it was; an empty array
    // empties it.
    void texts(const char* key, QStringList& out) {
        if (!has(key)) return;
        if (!object[key].is_array()) return fail(key, "una lista di testi");
        QStringList list;
        for (const zevor::Json& e : object[key]) {
            if (!e.is_string()) return fail(key, "una lista di testi");
            list << QString::fromStdString(e.get<std::string>());
        }
        out = list;
    }
    // Text that does not parse gives a null QUuid, so the all-zero UUID is refused too.
    void uuid(const char* key, QUuid& out) {
        if (!has(key)) return;
        const QUuid id = object[key].is_string() ? QUuid(QString::fromStdString(object[key].get<std::string>())) : QUuid();
        if (id.isNull()) fail(key, "un UUID");
        else out = id;
    }
};

}  // namespace probe
