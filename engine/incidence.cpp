#include "engine/incidence.h"

#include "engine/text.h"

namespace lamivex {

bool IsIncidentAngle(double degrees)
{
    return degrees >= 0 && degrees < 90 && TextToNumber(NumberText(degrees)) < 90;
}

}  // namespace lamivex
