class ruPrep: object
    caseNo = 4
    askWord = 'Что'
    word = ''
    sdesc = { say(self.word); }
;
inPrep: ruPrep
    preposition = 'в' 'во' 'внутрь'
    word = 'в'
    askWord = 'Куда'
;
onPrep: ruPrep
    preposition = 'на'
    word = 'на'
    askWord = 'Куда'
;
outPrep: ruPrep
    preposition = 'из' 'изо'
    word = 'из'
    caseNo = 2
    askWord = 'Откуда'
;
offPrep: ruPrep
    preposition = 'с' 'со'
    word = 'с'
    caseNo = 2
    askWord = 'Откуда'
;
aboutPrep: ruPrep
    preposition = 'о' 'об' 'обо' 'про'
    word = 'о'
    caseNo = 6
    askWord = 'О чём'
;
underPrep: ruPrep
    preposition = 'под'
    word = 'под'
    caseNo = 5
;
/* Hidden prepositions that preparseCmd inserts; never printed. */
withPrep: ruPrep
    preposition = 'чем'
    caseNo = 5
    askWord = 'Чем'
;
toPrep: ruPrep
    preposition = 'кому'
    caseNo = 3
    askWord = 'Кому'
;
/* Words that only join two-word verbs ("обратиться к", "узнать у"). */
towardPrep: ruPrep
    preposition = 'к' 'ко' 'у'
    word = 'к'
    caseNo = 3
;

ruPrepWords: object
    words = ['в' 'во' 'внутрь' 'на' 'из' 'изо' 'с' 'со' 'о' 'об' 'обо'
             'про' 'под' 'чем' 'кому' 'к' 'ко' 'у' 'за' 'от' 'до' 'по'
             'для' 'без' 'над' 'перед']
    /* "дай ключ ему": the pronouns him and her are dative, whether the
       parser hands them over as typed or as its code letters. */
    datPronouns = ['ему' 'нему' 'ей' 'ней' 'M' 'R']
    dativeVerbs = ['дать' 'дай' 'отдать' 'отдай' 'вручить' 'вручи' 'передать'
                   'передай' 'предложить' 'предложи' 'показать' 'покажи'
                   'предъявить' 'предъяви']
;

/* ------------------------------------------------------------------ */
/* Verbs. */

