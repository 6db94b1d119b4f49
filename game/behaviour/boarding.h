// Calling off a boarding: the body, the troop pods a transport has out and
// the transports its pods lead back to drop the target of their steal.
#pragma once

class cssBodyTransform;

void vAbortBoarding(cssBodyTransform* body);
