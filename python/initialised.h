#pragma once
// Python can make an object of a bound class without running its __init__ (cls.__new__(cls), or
// an unpickler given a bad state). Such an object holds no C++ value, only storage, so every use
// of it must be refused before the storage is read as one.

#include <string>

#include <pybind11/pybind11.h>

namespace lamivex::python {

template <typename T>
class InitialisedCaster : public pybind11::detail::type_caster_base<T> {
public:
    bool load(pybind11::handle source, bool convert)
    {
        if (source && pybind11::isinstance<T>(source)) {
            auto* instance = reinterpret_cast<pybind11::detail::instance*>(source.ptr());
            if (instance->get_value_and_holder().value_ptr() == nullptr)
                throw pybind11::type_error(std::string(Py_TYPE(source.ptr())->tp_name) +
                                           " object was made without __init__ and holds no value");
        }
        return pybind11::detail::type_caster_base<T>::load(source, convert);
    }
};

}  // namespace lamivex::python

// Every bound class is declared with this, before its first use in each file that uses it.
#define LAMIVEX_REFUSE_UNINITIALISED(T)                                                        \
    namespace pybind11::detail {                                                               \
    template <>                                                                                \
    class type_caster<T> : public lamivex::python::InitialisedCaster<T> {};                   \
    }
