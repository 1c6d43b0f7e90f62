/*
 * Turns the messages the core gives ScriptIO into Python's terms. fail() joins them into one
 * ProgramError, and warn() issues each as a lamivex.MessageWarning, a class created when
 * BindMessages runs.
 */
#include "python/messages.h"

namespace lamivex::python {

namespace py = pybind11;

namespace {

// This stays null until BindMessages creates the warning class.
PyObject* messageWarning = nullptr;

}  // namespace

void ScriptIO::fail() const
{
    std::string text;
    // Messages are joined with newlines and no trailing one: ["a", "b"] gives "a\nb", and none
    // gives "".
    for (const std::string& m : messages_) text += (text.empty() ? "" : "\n") + m;
    throw ProgramError(text);
}

void ScriptIO::warn() const
{
    for (const std::string& m : messages_) {
        // A stack level of 2 points the warning one frame above the innermost Python frame. When a
        // warnings filter turns it into an error, that error is raised.
        if (PyErr_WarnEx(messageWarning, m.c_str(), 2) != 0) throw py::error_already_set();
    }
}

void BindMessages(py::module_& module)
{
    py::register_exception<ProgramError>(module, "Error", PyExc_Exception)
        .doc() = "The program refused a file or a run; the text is the program's own message (in Japanese),\n"
                 "several messages one per line.";
    // The new class subclasses UserWarning, so ordinary warnings filters select it.
    messageWarning = PyErr_NewExceptionWithDoc(
        "lamivex.MessageWarning",
        "A message the program shows while it goes on, such as an optical-constant file whose row count\n"
        "disagrees with its header.",
        PyExc_UserWarning, nullptr);
    module.add_object("MessageWarning", py::handle(messageWarning));
}

}  // namespace lamivex::python
