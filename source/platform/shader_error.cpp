/*
 * Joins the file's canonical path, or a fixed word without one, and the log into one message.
 */
#include <kelo/platform/shader_error.hpp>

namespace kelo::error {

shader_error::shader_error(const char* log, const std::filesystem::path* file)
    : m_message(file ? std::filesystem::canonical(*file).string() + " : \n " : "Unknow : \n") {
    m_message += log;
}

} // namespace kelo::error
