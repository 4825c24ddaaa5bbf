#include "editor/KnobSection.h"

namespace tinar
{

void KnobSection::setKnobsVisible (bool visible)
{
    for (auto& k : knobs)
        k->setVisible (visible);
}

} // namespace tinar
