/*
 * Shows, hides or compacts all of a section's knobs in one call.
 */
#include "editor/KnobSection.h"

namespace tinar
{

void KnobSection::setKnobsVisible (bool visible)
{
    for (auto& k : knobs)
        k->setVisible (visible);
}

void KnobSection::setKnobsCompact()
{
    for (auto& k : knobs)
        k->setCompact (true);
}

} // namespace tinar
