/* Split a text at blanks into words; punctuation . , ; ! ? becomes its own
   word so that commands separated by them stay apart. */
libSplit: function(s)
{
    local words := [], cur := '', i, c, n := length(s);
    for (i := 1; i <= n; i++) {
        c := substr(s, i, 1);
        if (c = ' ' or c = '\t') {
            if (cur <> '') { words += [cur]; cur := ''; }
        } else if (c = '.' or c = ',' or c = ';' or c = '!' or c = '?') {
            if (cur <> '') { words += [cur]; cur := ''; }
            words += [c];
        } else
            cur += c;
    }
    if (cur <> '')
        words += [cur];
    return words;
}

libJoin: function(words)
{
    local s := '', i;
    for (i := 1; i <= length(words); i++) {
        if (i > 1 and words[i] <> '.' and words[i] <> ',' and words[i] <> ';'
            and words[i] <> '!' and words[i] <> '?')
            s += ' ';
        s += words[i];
    }
    return s;
}

/* ------------------------------------------------------------------ */
/* Scope, light and reach. */

/* Is the object inside the container, at any depth? */
isInside: function(obj, cont)
{
    local loc := obj.location;
    while (loc <> nil) {
        if (loc = cont)
            return true;
        loc := loc.location;
    }
    return nil;
}

/* The room the object is in at last (an object in a box in a room). */
topRoom: function(obj)
{
    local loc := obj;
    while (loc <> nil and not loc.isRoom)
        loc := loc.location;
    return loc;
}

/* Does something within `cont` give light (a lamp in an open box counts)? */
hasLight: function(cont)
{
    local l := cont.contents, i, o;
    for (i := 1; i <= length(l); i++) {
        o := l[i];
        if (o.isLightSource)
            return true;
        if (o.contentsVisible and hasLight(o))
            return true;
    }
    return nil;
}

/* Can the actor see the object, and (with reach) touch it? */
canSense: function(actor, obj, reach)
{
    local room, o, c;
    if (obj = nil)
        return nil;
    if (obj = actor)
        return true;
    room := actor.location;
    if (room = nil)
        return nil;
    if (obj = room)
        return true;
    if (obj.isFloating)
        return room.isLit(actor) and find(obj.floatingIn, room) <> nil;
    o := obj;
    for (;;) {
        c := o.location;
        if (c = nil)
            return nil;
        if (c = actor)
            return true;
        if (c = room)
            return room.isLit(actor) or obj.isLightSource;
        if (c.isRoom)
            return nil;
        if (reach) {
            if (not c.contentsReachable)
                return nil;
        } else if (not c.contentsVisible)
            return nil;
        o := c;
    }
}

/* Everything the actor can see: the room's and its own contents, and what
   open or transparent containers show. Used for "all" and defaults. */
scopeList: function(actor, reach)
{
    local result := [], room := actor.location;
    if (room = nil)
        return [];
    if (room.isLit(actor))
        result := addContents(result, room, reach);
    else
        result := addLitContents(result, room);
    result := addContents(result, actor, reach);
    return result;
}

addContents: function(result, cont, reach)
{
    local l := cont.contents, i, o;
    for (i := 1; i <= length(l); i++) {
        o := l[i];
        result += [o];
        if ((reach and o.contentsReachable) or (not reach and o.contentsVisible))
            result := addContents(result, o, reach);
    }
    return result;
}

addLitContents: function(result, cont)
{
    local l := cont.contents, i;
    for (i := 1; i <= length(l); i++)
        if (l[i].isLightSource)
            result += [l[i]];
    return result;
}

