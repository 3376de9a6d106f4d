/* Print a list of objects by the given name property, joined as the
   language joins them ("a, b and c"). */
listObjects: function(l, prop)
{
    local i, n := length(l);
    for (i := 1; i <= n; i++) {
        l[i].(prop);
        if (i < n - 1)
            ", ";
        else if (i = n - 1)
            libMsg.listAnd;
    }
}

/* The objects of a contents list worth naming in a description. */
listable: function(l)
{
    local r := [], i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isListed)
            r += [l[i]];
    return r;
}

/* ------------------------------------------------------------------ */
/* Things. */

class thing: object
    gender = GENDER_MALE
    isListed = true          // named in the room description
    isTakeable = nil
    isFixed = nil
    isRoom = nil
    isActor = nil
    isFloating = nil
    isLightSource = nil
    isDoor = nil
    isSurface = nil
    isWorn = nil
    contentsVisible = nil    // its contents can be seen
    contentsReachable = nil  // its contents can be touched
    weight = 1

    isVisible(actor) = { return canSense(actor, self, nil); }
    isReachable(actor) = { return canSense(actor, self, true); }
    isCarriedBy(actor) = { return isInside(self, actor); }

    moveInto(dest) = {
        if (self.location <> nil)
            self.location.contents -= self;
        self.location := dest;
        if (dest <> nil)
            dest.contents += self;
    }

    ldesc = { libMsg.nothingSpecial(self); }

    /* What "look" adds for this object after the room text. */
    roomListing = nil

    /* Addressed as an actor: only characters obey. */
    roomCheck(v) = {
        if (parserGetMe() = self)
            return true;
        libMsg.cantTalkTo(self);
        return nil;
    }
    actorAction(v, d, p, i) = { libMsg.cantTalkTo(self); exit; }

    // Looking.
    verDoInspect(actor) = {}
    doInspect(actor) = {
        self.ldesc;
        self.showContents;
    }
    showContents = {
        local l;
        if (self.contentsVisible) {
            l := listable(self.contents);
            if (length(l) > 0)
                libMsg.contentsOf(self, l);
        }
    }
    verDoLookIn(actor) = { libMsg.nothingInside(self); }
    verDoLookUnder(actor) = {}
    doLookUnder(actor) = { libMsg.nothingUnder(self); }
    verDoSearch(actor) = {}
    doSearch(actor) = { self.doInspect(actor); }
    verDoRead(actor) = { libMsg.cantRead(self); }
    verDoListen(actor) = {}
    doListen(actor) = { libMsg.hearNothing(self); }
    verDoSmell(actor) = {}
    doSmell(actor) = { libMsg.smellNothing(self); }
    verDoTouch(actor) = {}
    doTouch(actor) = { libMsg.touchNothing(self); }

    // Taking and leaving.
    verDoTake(actor) = {
        if (self = actor)
            libMsg.cantTakeSelf;
        else if (self.location = actor)
            libMsg.alreadyHave(self);
        else if (self.isActor)
            libMsg.cantTakeActor(self);
        else if (not self.isTakeable)
            libMsg.cantTake(self);
        else if (isInside(actor, self))
            libMsg.cantTakeHolder(self);
    }
    doTake(actor) = {
        self.moveInto(actor);
        libMsg.taken(self);
    }
    verDoTakeFrom(actor, io) = {
        if (self.location = actor)
            libMsg.alreadyHave(self);
        else if (not isInside(self, io))
            libMsg.notInside(self, io);
        else
            self.verDoTake(actor);
    }
    verIoTakeFrom(actor) = {}
    ioTakeFrom(actor, dobj) = { dobj.doTake(actor); }

    verDoDrop(actor) = {
        if (not self.isCarriedBy(actor))
            libMsg.notCarrying(self);
    }
    doDrop(actor) = {
        if (self.isWorn)
            self.isWorn := nil;
        self.moveInto(actor.location);
        libMsg.dropped(self);
    }

