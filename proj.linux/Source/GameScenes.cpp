#include "GameScenes.h"

#include <optional>
#include <utility>

namespace {

std::optional<GameScenes>& replacement()
{
    static std::optional<GameScenes> scenes;
    return scenes;
}

} // namespace

GameScenes builtInGameScenes()
{
    // The score game's launcher and the tuner layer are not part of this
    // build yet: their entries stay empty until they are.
    return GameScenes();
}

const GameScenes& gameScenes()
{
    static const GameScenes builtIn = builtInGameScenes();
    return replacement() ? *replacement() : builtIn;
}

void setGameScenes(GameScenes scenes)
{
    replacement() = std::move(scenes);
}

void restoreGameScenes()
{
    replacement().reset();
}
