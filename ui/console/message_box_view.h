// Message boxes in a terminal: the text goes to standard output as it is, followed
// by a line end; a Yes/No question reads its answer from standard input.
#pragma once
#include <memory>

#include "ui/message_box_view.h"

namespace Brantlow {

std::unique_ptr<IMessageBoxView> CreateConsoleMessageBoxView();

}  // namespace Brantlow
