#pragma once

#include <optional>

namespace orvixel {

// How the user ended an inline annotation run; an absent action means it was cancelled.
enum class InlineAction { done, copy, save, upload, editor };

using InlineAnswer = std::optional<InlineAction>;

}  // namespace orvixel
