#pragma once
// The guided stage setup as plain values: a row of screens ("canvases"), each
// lit by projectors side by side, one above the other or stacked, and the one
// computation that turns it into a stage layout with its outputs.

#include "model/Output.h"
#include "model/ScreenLayout.h"

#include <QSizeF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace zevor {

struct StageSetupPlan {
    enum class Combine { horizontal, vertical, stacked };
    static constexpr Combine allCombines[] = {Combine::horizontal, Combine::vertical, Combine::stacked};
    static QString combineText(Combine combine);
    // None for a text that names no mode.
    static std::optional<Combine> combineFromText(const QString& text);

    struct Canvas {
        QUuid id = QUuid::createUuid();
        QString name;
        int projectors = 1;  // 0 is a screen without projectors
        Combine combine = Combine::horizontal;
        double overlap = 15;  // percent of one projector's width (or height)

        Canvas() = default;
        explicit Canvas(QString name) : name(std::move(name)) {}
        Canvas(QString name, int projectors, Combine combine, double overlap)
            : name(std::move(name)), projectors(projectors), combine(combine), overlap(overlap) {}
        bool operator==(const Canvas&) const = default;
    };

    struct Projector {
        Canvas canvas;
        int index = 0;
        QString name;
    };

    struct Built {
        ScreenLayout layout;
        std::vector<OutputConfig> outputs;
    };

    // Sides of the built canvas above this are refused (the renderer allocates it).
    static constexpr double kMaxCanvasSide = 16384;

    std::vector<Canvas> canvases = {Canvas(QStringLiteral("Fondale"))};
    double projectorWidth = 1920;
    double projectorHeight = 1080;
    std::vector<std::optional<uint32_t>> displays;  // by global projector number

    static const std::vector<QString>& suggestedNames();
    // `index` counts from 0 and lies below the canvas's projector count.
    static QString projectorName(const Canvas& canvas, int index);
    QString nextName() const;
    // Unrounded picture size of a canvas in pixels.
    QSizeF size(const Canvas& canvas) const;
    std::vector<Projector> projectorList() const;
    // Every call makes new screen and output ids.
    Built build() const;
    // Why the built canvas cannot be used, or none.
    std::optional<QString> problem() const;
    // The same check for a canvas of this size (pixels, rounded as the layout rounds).
    static std::optional<QString> canvasProblem(double width, double height);
};

}  // namespace zevor

template <> struct std::hash<zevor::StageSetupPlan::Canvas> {
    size_t operator()(const zevor::StageSetupPlan::Canvas& v) const noexcept;
};
