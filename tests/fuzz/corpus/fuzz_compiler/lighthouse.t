/* "The Last Lamp": the short English game bundled with Quillon.
 *
 * A storm, a dark lighthouse and a ship somewhere out on the rocks. The
 * player finds the oil can in the boathouse, gets the tower key from the
 * old fisherman, climbs the dark stairs with a lantern and lights the
 * great lamp. */

#define STDLIB_ENGLISH
#include <stdlib.t>

beach: room
    sdesc = "Stony Beach"
    ldesc = "Waves break on the stones in the dark. The lighthouse rises to the north, unlit. A boathouse stands to the east, and a path leads west to the fisherman's hut."
    north = towerDoor
    east = boathouse
    west = hut
;

storm: floatingItem
    floatingIn = [beach, gallery]
    sdesc = "storm"
    noun = 'storm' 'wind' 'rain' 'sea' 'waves'
    ldesc = "The wind howls, and far out on the water a ship's light rolls in the swell."
;

towerDoor: lockableDoorway
    location = beach
    sdesc = "lighthouse door"
    noun = 'door'
    adjective = 'lighthouse' 'tower' 'heavy'
    ldesc = {
        "A heavy oak door. ";
        if (self.isOpen) "It stands open."; else if (self.isLocked) "It is locked."; else "It is closed.";
    }
    keyList = [towerKey]
    destination = towerBase
    otherSide = towerDoorIn
    doUnlockWith(actor, io) = {
        inherited.doUnlockWith(actor, io);
        if (not self.isLocked)
            incscore(10, 'door');
    }
;

boathouse: room
    sdesc = "Boathouse"
    ldesc = "A leaky shed smelling of tar. Nets hang from the rafters. The beach is to the west."
    west = beach
    out = beach
;

chest: openable
    location = boathouse
    sdesc = "sea chest"
    noun = 'chest'
    adjective = 'sea' 'old'
    isTakeable = nil
    ldesc = { "An old sea chest with rope handles. "; if (self.isOpen) "Its lid is open."; else "Its lid is shut."; }
;

oilCan: item
    location = chest
    sdesc = "oil can"
    noun = 'can' 'oil'
    adjective = 'oil' 'tin'
    ldesc = "A tin can full of lamp oil."
    doTake(actor) = {
        inherited.doTake(actor);
        incscore(10, 'oil');
    }
;

lantern: lightSource
    location = boathouse
    sdesc = "storm lantern"
    noun = 'lantern'
    adjective = 'storm'
    ldesc = { "A battered storm lantern. "; if (self.isOn) "It is lit."; else "It is dark."; }
;

hut: room
    sdesc = "Fisherman's Hut"
    ldesc = "A warm, smoky hut. A fire crackles in the stove. The beach is east."
    east = beach
    out = beach
;

fisherman: Actor
    location = hut
    sdesc = "old fisherman"
    noun = 'fisherman' 'man' 'tom'
    adjective = 'old'
    isHim = true
    ldesc = "Old Tom, the lighthouse keeper's friend, mending a net by the fire."
    actorDesc = "Old Tom, the fisherman, sits by the stove mending a net.\n"
    askedAbout(actor, t) = {
        if (t = towerKey or t = towerDoor or t = lighthouseTopic or t = keeperTopic) {
            if (towerKey.location = nil) {
                "\"The keeper's down with fever,\" Tom says. \"Here, take his key, and light the lamp before that ship hits the rocks.\" He hands you a heavy iron key.\n";
                towerKey.moveInto(actor);
                incscore(10, 'key');
            } else
                "\"You've got the key already. Hurry!\"\n";
        } else if (t = oilCan)
            "\"Oil's kept in the sea chest in the boathouse.\"\n";
        else
            "Tom shrugs. \"Don't know about that.\"\n";
    }
    doTalkTo(actor) = { self.askedAbout(actor, lighthouseTopic); }
;

towerKey: keyItem
    sdesc = "iron key"
    noun = 'key'
    adjective = 'iron' 'heavy' 'keeper\'s'
    ldesc = "A heavy iron key."
;

lighthouseTopic: topic
    sdesc = "lighthouse"
    noun = 'lighthouse' 'tower'
;
keeperTopic: topic
    sdesc = "keeper"
    noun = 'keeper'
;

towerBase: darkroom
    sdesc = "Foot of the Tower"
    ldesc = "A round stone room. An iron stair spirals up into the dark. The door is south."
    south = towerDoorIn
    out = towerDoorIn
    up = gallery
;

towerDoorIn: lockableDoorway
    location = towerBase
    sdesc = "lighthouse door"
    noun = 'door'
    isLocked = nil
    keyList = [towerKey]
    destination = beach
    otherSide = towerDoor
;

gallery: darkroom
    sdesc = "Lamp Room"
    ldesc = "The top of the tower: the great lamp behind its lenses, and rain lashing the glass all round."
    down = towerBase
;

greatLamp: fixeditem
    location = gallery
    sdesc = "great lamp"
    noun = 'lamp' 'lenses' 'wick'
    adjective = 'great' 'big'
    isListed = true
    hasOil = nil
    isOn = nil
    ldesc = {
        "A great oil lamp inside a cage of lenses. ";
        if (self.isOn) "It blazes out over the sea."; else if (self.hasOil) "Its reservoir is full."; else "Its reservoir is dry.";
    }
    verIoPutIn(actor) = {}
    ioPutIn(actor, dobj) = {
        if (dobj <> oilCan) {
            "That won't help the lamp.\n";
            return;
        }
        dobj.moveInto(nil);
        self.hasOil := true;
        "You pour the oil into the lamp's reservoir and drop the empty can.\n";
        incscore(10, 'filled');
    }
    verDoTurnOn(actor) = {
        if (self.isOn)
            "It is already lit.\n";
        else if (not self.hasOil)
            "The reservoir is dry. It needs oil first.\n";
        else if (not lantern.isCarriedBy(actor) or not lantern.isOn)
            "You have nothing to light it with.\n";
    }
    doTurnOn(actor) = {
        self.isOn := true;
        "You open the lantern and touch its flame to the wick. The great lamp catches with a roar, and the lenses throw a bright beam out across the storm.\b";
        "Far out, the ship's light swings round: she has seen the beam, and turns away from the rocks.\n";
        incscore(10, 'lit');
        endGame(true);
    }
;

oilVerbAlias: deepverb
    verb = 'pour' 'fill'
    sdesc = "pour"
    ioAction(inPrep) = 'PutIn'
;

init: function
{
    global.maxscore := 50;
    "\bTHE LAST LAMP\nA short story for Quillon.\nType HELP if you are stuck.\b";
    "The keeper's boy came running through the rain: the lighthouse is dark, and a ship is closing on the rocks.\n";
    Me.moveInto(beach);
    startGame();
}
