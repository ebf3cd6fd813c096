#include "app/words/WordsLog.h"

namespace harmolade {

Q_LOGGING_CATEGORY(lcWords, "org.harmolade.Harmolade.words")

}  // namespace harmolade
