#pragma once
// The effects section's rules without widgets: the add menu's groups, the
// value texts beside the sliders, and the edits of a cue's effect list.

#include "model/VideoEffect.h"

#include <QString>

#include <vector>

namespace zevor::Effects {

struct Group {
    QString title;
    std::vector<VideoEffectKind> kinds;  // in declaration order
};
// "Colore", "Sfocature", "Stile", "Distorsioni", each with its kinds.
std::vector<Group> groups();

// "10%", "69°", "12", "0.7": the text beside a parameter's slider.
QString format(double value, const EffectParam& param);

// Parameter i as shown: the stored value, else the kind's default.
double param(const VideoEffect& e, size_t i);
// Stores parameter i, filling the missing positions before it with defaults.
void setParam(VideoEffect& e, size_t i, double value);
// The kind's defaults; enabled and colour stay.
void reset(VideoEffect& e);
void add(std::vector<VideoEffect>& list, VideoEffectKind kind);
void remove(std::vector<VideoEffect>& list, const QUuid& id);
// Moves the effect by one place up (-1) or down (1); nothing at the ends.
void move(std::vector<VideoEffect>& list, const QUuid& id, int by);
bool canMoveUp(const std::vector<VideoEffect>& list, const QUuid& id);
bool canMoveDown(const std::vector<VideoEffect>& list, const QUuid& id);

}  // namespace zevor::Effects
