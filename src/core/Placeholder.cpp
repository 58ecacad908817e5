#include <QString>
namespace core { QString placeholder() { return {}; } }
