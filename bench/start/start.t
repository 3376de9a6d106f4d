/* The start benchmark: 30 rooms, 300 things, every name declined at start.
 * Written by make_start_game.py; edit that and run it again. */

#include <stdlib.t>

#include "start_forms.t"

room00: benchRoom
    nominative = 'длинный коридор'
    title = 'Длинный коридор'
    east = room01
;
thing000: benchItem
    location = room00
    nominative = 'красная лампа'
;
thing001: benchItem
    location = room00
    nominative = 'новая монета'
;
thing002: benchItem
    location = room00
    nominative = 'тяжелая буря'
;
thing003: benchItem
    location = room00
    nominative = 'блестящий нож'
;
thing004: benchItem
    location = room00
    nominative = 'широкий журнал'
;
thing005: benchItem
    location = room00
    nominative = 'красный трамвай'
;
thing006: benchItem
    location = room00
    nominative = 'новое полотенце'
;
thing007: benchItem
    location = room00
    nominative = 'тяжелая коробка'
;
thing008: benchItem
    location = room00
    nominative = 'блестящая доска'
;
thing009: benchItem
    location = room00
    nominative = 'широкий стул'
;
room01: benchRoom
    nominative = 'старая кухня'
    title = 'Старая кухня'
    west = room00
    east = room02
;
thing010: benchItem
    location = room01
    nominative = 'маленький портрет'
;
thing011: benchItem
    location = room01
    nominative = 'горячий платок'
;
thing012: benchItem
    location = room01
    nominative = 'зеленое седло'
;
thing013: benchItem
    location = room01
    nominative = 'большая шкатулка'
;
thing014: benchItem
    location = room01
    nominative = 'железная свеча'
;
thing015: benchItem
    location = room01
    nominative = 'маленький стол'
;
thing016: benchItem
    location = room01
    nominative = 'горячий мешок'
;
thing017: benchItem
    location = room01
    nominative = 'зеленый чайник'
;
thing018: benchItem
    location = room01
    nominative = 'большое весло'
;
thing019: benchItem
    location = room01
    nominative = 'железная ваза'
;
room02: benchRoom
    nominative = 'пыльный чердак'
    title = 'Пыльный чердак'
    west = room01
    east = room03
;
thing020: benchItem
    location = room02
    nominative = 'красная шапка'
;
thing021: benchItem
    location = room02
    nominative = 'новая кисть'
;
thing022: benchItem
    location = room02
    nominative = 'тяжелый сундук'
;
thing023: benchItem
    location = room02
    nominative = 'блестящий бинокль'
;
thing024: benchItem
    location = room02
    nominative = 'широкое кресло'
;
thing025: benchItem
    location = room02
    nominative = 'красная книга'
;
thing026: benchItem
    location = room02
    nominative = 'новая ложка'
;
thing027: benchItem
    location = room02
    nominative = 'тяжелая тетрадь'
;
thing028: benchItem
    location = room02
    nominative = 'блестящий молоток'
;
thing029: benchItem
    location = room02
    nominative = 'широкий компас'
;
room03: benchRoom
    nominative = 'темный подвал'
    title = 'Темный подвал'
    west = room02
    east = room04
;
thing030: benchItem
    location = room03
    nominative = 'маленькое зеркало'
;
thing031: benchItem
    location = room03
    nominative = 'горячая лампа'
;
thing032: benchItem
    location = room03
    nominative = 'зеленая монета'
;
thing033: benchItem
    location = room03
    nominative = 'большая буря'
;
thing034: benchItem
    location = room03
    nominative = 'железный нож'
;
thing035: benchItem
    location = room03
    nominative = 'маленький журнал'
;
thing036: benchItem
    location = room03
    nominative = 'горячий трамвай'
;
thing037: benchItem
    location = room03
    nominative = 'зеленое полотенце'
;
thing038: benchItem
    location = room03
    nominative = 'большая коробка'
;
thing039: benchItem
    location = room03
    nominative = 'железная доска'
;
room04: benchRoom
    nominative = 'светлая гостиная'
    title = 'Светлая гостиная'
    west = room03
    east = room05
;
thing040: benchItem
    location = room04
    nominative = 'красный ключ'
;
thing041: benchItem
    location = room04
    nominative = 'новый портрет'
;
thing042: benchItem
    location = room04
    nominative = 'тяжелый платок'
;
thing043: benchItem
    location = room04
    nominative = 'блестящее седло'
;
thing044: benchItem
    location = room04
    nominative = 'широкая шкатулка'
;
thing045: benchItem
    location = room04
    nominative = 'красная свеча'
;
thing046: benchItem
    location = room04
    nominative = 'новый стол'
;
thing047: benchItem
    location = room04
    nominative = 'тяжелый мешок'
;
thing048: benchItem
    location = room04
    nominative = 'блестящий чайник'
;
thing049: benchItem
    location = room04
    nominative = 'широкое весло'
;
room05: benchRoom
    nominative = 'маленькая кладовая'
    title = 'Маленькая кладовая'
    west = room04
    east = room06
;
thing050: benchItem
    location = room05
    nominative = 'маленькая кружка'
;
thing051: benchItem
    location = room05
    nominative = 'горячая шапка'
;
thing052: benchItem
    location = room05
    nominative = 'зеленая кисть'
;
thing053: benchItem
    location = room05
    nominative = 'большой сундук'
;
thing054: benchItem
    location = room05
    nominative = 'железный бинокль'
;
thing055: benchItem
    location = room05
    nominative = 'маленькое кресло'
;
thing056: benchItem
    location = room05
    nominative = 'горячая книга'
;
thing057: benchItem
    location = room05
    nominative = 'зеленая ложка'
;
thing058: benchItem
    location = room05
    nominative = 'большая тетрадь'
;
thing059: benchItem
    location = room05
    nominative = 'железный молоток'
;
room06: benchRoom
    nominative = 'широкий зал'
    title = 'Широкий зал'
    west = room05
    east = room07
;
thing060: benchItem
    location = room06
    nominative = 'красный фонарь'
;
thing061: benchItem
    location = room06
    nominative = 'новое зеркало'
;
thing062: benchItem
    location = room06
    nominative = 'тяжелая лампа'
;
thing063: benchItem
    location = room06
    nominative = 'блестящая монета'
;
thing064: benchItem
    location = room06
    nominative = 'широкая буря'
;
thing065: benchItem
    location = room06
    nominative = 'красный нож'
;
thing066: benchItem
    location = room06
    nominative = 'новый журнал'
;
thing067: benchItem
    location = room06
    nominative = 'тяжелый трамвай'
;
thing068: benchItem
    location = room06
    nominative = 'блестящее полотенце'
;
thing069: benchItem
    location = room06
    nominative = 'широкая коробка'
;
room07: benchRoom
    nominative = 'холодная веранда'
    title = 'Холодная веранда'
    west = room06
    east = room08
;
thing070: benchItem
    location = room07
    nominative = 'маленькая веревка'
;
thing071: benchItem
    location = room07
    nominative = 'горячий ключ'
;
thing072: benchItem
    location = room07
    nominative = 'зеленый портрет'
;
thing073: benchItem
    location = room07
    nominative = 'большой платок'
;
thing074: benchItem
    location = room07
    nominative = 'железное седло'
;
thing075: benchItem
    location = room07
    nominative = 'маленькая шкатулка'
;
thing076: benchItem
    location = room07
    nominative = 'горячая свеча'
;
thing077: benchItem
    location = room07
    nominative = 'зеленый стол'
;
thing078: benchItem
    location = room07
    nominative = 'большой мешок'
;
thing079: benchItem
    location = room07
    nominative = 'железный чайник'
;
room08: benchRoom
    nominative = 'тихая библиотека'
    title = 'Тихая библиотека'
    west = room07
    east = room09
;
thing080: benchItem
    location = room08
    nominative = 'красное блюдо'
;
thing081: benchItem
    location = room08
    nominative = 'новая кружка'
;
thing082: benchItem
    location = room08
    nominative = 'тяжелая шапка'
;
thing083: benchItem
    location = room08
    nominative = 'блестящая кисть'
;
thing084: benchItem
    location = room08
    nominative = 'широкий сундук'
;
thing085: benchItem
    location = room08
    nominative = 'красный бинокль'
;
thing086: benchItem
    location = room08
    nominative = 'новое кресло'
;
thing087: benchItem
    location = room08
    nominative = 'тяжелая книга'
;
thing088: benchItem
    location = room08
    nominative = 'блестящая ложка'
;
thing089: benchItem
    location = room08
    nominative = 'широкая тетрадь'
;
room09: benchRoom
    nominative = 'узкий проход'
    title = 'Узкий проход'
    west = room08
    east = room10
;
thing090: benchItem
    location = room09
    nominative = 'маленький кувшин'
;
thing091: benchItem
    location = room09
    nominative = 'горячий фонарь'
;
thing092: benchItem
    location = room09
    nominative = 'зеленое зеркало'
;
thing093: benchItem
    location = room09
    nominative = 'большая лампа'
;
thing094: benchItem
    location = room09
    nominative = 'железная монета'
;
thing095: benchItem
    location = room09
    nominative = 'маленькая буря'
;
thing096: benchItem
    location = room09
    nominative = 'горячий нож'
;
thing097: benchItem
    location = room09
    nominative = 'зеленый журнал'
;
thing098: benchItem
    location = room09
    nominative = 'большой трамвай'
;
thing099: benchItem
    location = room09
    nominative = 'железное полотенце'
;
room10: benchRoom
    nominative = 'круглая башня'
    title = 'Круглая башня'
    west = room09
    east = room11
;
thing100: benchItem
    location = room10
    nominative = 'красная карта'
;
thing101: benchItem
    location = room10
    nominative = 'новая веревка'
;
thing102: benchItem
    location = room10
    nominative = 'тяжелый ключ'
;
thing103: benchItem
    location = room10
    nominative = 'блестящий портрет'
;
thing104: benchItem
    location = room10
    nominative = 'широкий платок'
;
thing105: benchItem
    location = room10
    nominative = 'красное седло'
;
thing106: benchItem
    location = room10
    nominative = 'новая шкатулка'
;
thing107: benchItem
    location = room10
    nominative = 'тяжелая свеча'
;
thing108: benchItem
    location = room10
    nominative = 'блестящий стол'
;
thing109: benchItem
    location = room10
    nominative = 'широкий мешок'
;
room11: benchRoom
    nominative = 'зимний сад'
    title = 'Зимний сад'
    west = room10
    east = room12
;
thing110: benchItem
    location = room11
    nominative = 'маленький кошелек'
;
thing111: benchItem
    location = room11
    nominative = 'горячее блюдо'
;
thing112: benchItem
    location = room11
    nominative = 'зеленая кружка'
;
thing113: benchItem
    location = room11
    nominative = 'большая шапка'
;
thing114: benchItem
    location = room11
    nominative = 'железная кисть'
;
thing115: benchItem
    location = room11
    nominative = 'маленький сундук'
;
thing116: benchItem
    location = room11
    nominative = 'горячий бинокль'
;
thing117: benchItem
    location = room11
    nominative = 'зеленое кресло'
;
thing118: benchItem
    location = room11
    nominative = 'большая книга'
;
thing119: benchItem
    location = room11
    nominative = 'железная ложка'
;
room12: benchRoom
    nominative = 'каменный погреб'
    title = 'Каменный погреб'
    west = room11
    east = room13
;
thing120: benchItem
    location = room12
    nominative = 'красная скатерть'
;
thing121: benchItem
    location = room12
    nominative = 'новый кувшин'
;
thing122: benchItem
    location = room12
    nominative = 'тяжелый фонарь'
;
thing123: benchItem
    location = room12
    nominative = 'блестящее зеркало'
;
thing124: benchItem
    location = room12
    nominative = 'широкая лампа'
;
thing125: benchItem
    location = room12
    nominative = 'красная монета'
;
thing126: benchItem
    location = room12
    nominative = 'новая буря'
;
thing127: benchItem
    location = room12
    nominative = 'тяжелый нож'
;
thing128: benchItem
    location = room12
    nominative = 'блестящий журнал'
;
thing129: benchItem
    location = room12
    nominative = 'широкий трамвай'
;
room13: benchRoom
    nominative = 'новая мастерская'
    title = 'Новая мастерская'
    west = room12
    east = room14
;
thing130: benchItem
    location = room13
    nominative = 'маленькое одеяло'
;
thing131: benchItem
    location = room13
    nominative = 'горячая карта'
;
thing132: benchItem
    location = room13
    nominative = 'зеленая веревка'
;
thing133: benchItem
    location = room13
    nominative = 'большой ключ'
;
thing134: benchItem
    location = room13
    nominative = 'железный портрет'
;
thing135: benchItem
    location = room13
    nominative = 'маленький платок'
;
thing136: benchItem
    location = room13
    nominative = 'горячее седло'
;
thing137: benchItem
    location = room13
    nominative = 'зеленая шкатулка'
;
thing138: benchItem
    location = room13
    nominative = 'большая свеча'
;
thing139: benchItem
    location = room13
    nominative = 'железный стол'
;
room14: benchRoom
    nominative = 'большая столовая'
    title = 'Большая столовая'
    west = room13
    east = room15
;
thing140: benchItem
    location = room14
    nominative = 'красный ящик'
;
thing141: benchItem
    location = room14
    nominative = 'новый кошелек'
;
thing142: benchItem
    location = room14
    nominative = 'тяжелое блюдо'
;
thing143: benchItem
    location = room14
    nominative = 'блестящая кружка'
;
thing144: benchItem
    location = room14
    nominative = 'широкая шапка'
;
thing145: benchItem
    location = room14
    nominative = 'красная кисть'
;
thing146: benchItem
    location = room14
    nominative = 'новый сундук'
;
thing147: benchItem
    location = room14
    nominative = 'тяжелый бинокль'
;
thing148: benchItem
    location = room14
    nominative = 'блестящее кресло'
;
thing149: benchItem
    location = room14
    nominative = 'широкая книга'
;
room15: benchRoom
    nominative = 'пустой чулан'
    title = 'Пустой чулан'
    west = room14
    east = room16
;
thing150: benchItem
    location = room15
    nominative = 'маленькая бутылка'
;
thing151: benchItem
    location = room15
    nominative = 'горячая скатерть'
;
thing152: benchItem
    location = room15
    nominative = 'зеленый кувшин'
;
thing153: benchItem
    location = room15
    nominative = 'большой фонарь'
;
thing154: benchItem
    location = room15
    nominative = 'железное зеркало'
;
thing155: benchItem
    location = room15
    nominative = 'маленькая лампа'
;
thing156: benchItem
    location = room15
    nominative = 'горячая монета'
;
thing157: benchItem
    location = room15
    nominative = 'зеленая буря'
;
thing158: benchItem
    location = room15
    nominative = 'большой нож'
;
thing159: benchItem
    location = room15
    nominative = 'железный журнал'
;
room16: benchRoom
    nominative = 'высокая галерея'
    title = 'Высокая галерея'
    west = room15
    east = room17
;
thing160: benchItem
    location = room16
    nominative = 'красное ведро'
;
thing161: benchItem
    location = room16
    nominative = 'новое одеяло'
;
thing162: benchItem
    location = room16
    nominative = 'тяжелая карта'
;
thing163: benchItem
    location = room16
    nominative = 'блестящая веревка'
;
thing164: benchItem
    location = room16
    nominative = 'широкий ключ'
;
thing165: benchItem
    location = room16
    nominative = 'красный портрет'
;
thing166: benchItem
    location = room16
    nominative = 'новый платок'
;
thing167: benchItem
    location = room16
    nominative = 'тяжелое седло'
;
thing168: benchItem
    location = room16
    nominative = 'блестящая шкатулка'
;
thing169: benchItem
    location = room16
    nominative = 'широкая свеча'
;
room17: benchRoom
    nominative = 'уютный кабинет'
    title = 'Уютный кабинет'
    west = room16
    east = room18
;
thing170: benchItem
    location = room17
    nominative = 'маленький стул'
;
thing171: benchItem
    location = room17
    nominative = 'горячий ящик'
;
thing172: benchItem
    location = room17
    nominative = 'зеленый кошелек'
;
thing173: benchItem
    location = room17
    nominative = 'большое блюдо'
;
thing174: benchItem
    location = room17
    nominative = 'железная кружка'
;
thing175: benchItem
    location = room17
    nominative = 'маленькая шапка'
;
thing176: benchItem
    location = room17
    nominative = 'горячая кисть'
;
thing177: benchItem
    location = room17
    nominative = 'зеленый сундук'
;
thing178: benchItem
    location = room17
    nominative = 'большой бинокль'
;
thing179: benchItem
    location = room17
    nominative = 'железное кресло'
;
room18: benchRoom
    nominative = 'сырая прачечная'
    title = 'Сырая прачечная'
    west = room17
    east = room19
;
thing180: benchItem
    location = room18
    nominative = 'красная ваза'
;
thing181: benchItem
    location = room18
    nominative = 'новая бутылка'
;
thing182: benchItem
    location = room18
    nominative = 'тяжелая скатерть'
;
thing183: benchItem
    location = room18
    nominative = 'блестящий кувшин'
;
thing184: benchItem
    location = room18
    nominative = 'широкий фонарь'
;
thing185: benchItem
    location = room18
    nominative = 'красное зеркало'
;
thing186: benchItem
    location = room18
    nominative = 'новая лампа'
;
thing187: benchItem
    location = room18
    nominative = 'тяжелая монета'
;
thing188: benchItem
    location = room18
    nominative = 'блестящая буря'
;
thing189: benchItem
    location = room18
    nominative = 'широкий нож'
;
room19: benchRoom
    nominative = 'дальний флигель'
    title = 'Дальний флигель'
    west = room18
    east = room20
;
thing190: benchItem
    location = room19
    nominative = 'маленький компас'
;
thing191: benchItem
    location = room19
    nominative = 'горячее ведро'
;
thing192: benchItem
    location = room19
    nominative = 'зеленое одеяло'
;
thing193: benchItem
    location = room19
    nominative = 'большая карта'
;
thing194: benchItem
    location = room19
    nominative = 'железная веревка'
;
thing195: benchItem
    location = room19
    nominative = 'маленький ключ'
;
thing196: benchItem
    location = room19
    nominative = 'горячий портрет'
;
thing197: benchItem
    location = room19
    nominative = 'зеленый платок'
;
thing198: benchItem
    location = room19
    nominative = 'большое седло'
;
thing199: benchItem
    location = room19
    nominative = 'железная шкатулка'
;
room20: benchRoom
    nominative = 'теплая спальня'
    title = 'Теплая спальня'
    west = room19
    east = room21
;
thing200: benchItem
    location = room20
    nominative = 'красная доска'
;
thing201: benchItem
    location = room20
    nominative = 'новый стул'
;
thing202: benchItem
    location = room20
    nominative = 'тяжелый ящик'
;
thing203: benchItem
    location = room20
    nominative = 'блестящий кошелек'
;
thing204: benchItem
    location = room20
    nominative = 'широкое блюдо'
;
thing205: benchItem
    location = room20
    nominative = 'красная кружка'
;
thing206: benchItem
    location = room20
    nominative = 'новая шапка'
;
thing207: benchItem
    location = room20
    nominative = 'тяжелая кисть'
;
thing208: benchItem
    location = room20
    nominative = 'блестящий сундук'
;
thing209: benchItem
    location = room20
    nominative = 'широкий бинокль'
;
room21: benchRoom
    nominative = 'старый амбар'
    title = 'Старый амбар'
    west = room20
    east = room22
;
thing210: benchItem
    location = room21
    nominative = 'маленькое весло'
;
thing211: benchItem
    location = room21
    nominative = 'горячая ваза'
;
thing212: benchItem
    location = room21
    nominative = 'зеленая бутылка'
;
thing213: benchItem
    location = room21
    nominative = 'большая скатерть'
;
thing214: benchItem
    location = room21
    nominative = 'железный кувшин'
;
thing215: benchItem
    location = room21
    nominative = 'маленький фонарь'
;
thing216: benchItem
    location = room21
    nominative = 'горячее зеркало'
;
thing217: benchItem
    location = room21
    nominative = 'зеленая лампа'
;
thing218: benchItem
    location = room21
    nominative = 'большая монета'
;
thing219: benchItem
    location = room21
    nominative = 'железная буря'
;
room22: benchRoom
    nominative = 'синяя детская'
    title = 'Синяя детская'
    west = room21
    east = room23
;
thing220: benchItem
    location = room22
    nominative = 'красный молоток'
;
thing221: benchItem
    location = room22
    nominative = 'новый компас'
;
thing222: benchItem
    location = room22
    nominative = 'тяжелое ведро'
;
thing223: benchItem
    location = room22
    nominative = 'блестящее одеяло'
;
thing224: benchItem
    location = room22
    nominative = 'широкая карта'
;
thing225: benchItem
    location = room22
    nominative = 'красная веревка'
;
thing226: benchItem
    location = room22
    nominative = 'новый ключ'
;
thing227: benchItem
    location = room22
    nominative = 'тяжелый портрет'
;
thing228: benchItem
    location = room22
    nominative = 'блестящий платок'
;
thing229: benchItem
    location = room22
    nominative = 'широкое седло'
;
room23: benchRoom
    nominative = 'летний павильон'
    title = 'Летний павильон'
    west = room22
    east = room24
;
thing230: benchItem
    location = room23
    nominative = 'маленькая коробка'
;
thing231: benchItem
    location = room23
    nominative = 'горячая доска'
;
thing232: benchItem
    location = room23
    nominative = 'зеленый стул'
;
thing233: benchItem
    location = room23
    nominative = 'большой ящик'
;
thing234: benchItem
    location = room23
    nominative = 'железный кошелек'
;
thing235: benchItem
    location = room23
    nominative = 'маленькое блюдо'
;
thing236: benchItem
    location = room23
    nominative = 'горячая кружка'
;
thing237: benchItem
    location = room23
    nominative = 'зеленая шапка'
;
thing238: benchItem
    location = room23
    nominative = 'большая кисть'
;
thing239: benchItem
    location = room23
    nominative = 'железный сундук'
;
room24: benchRoom
    nominative = 'тесная каморка'
    title = 'Тесная каморка'
    west = room23
    east = room25
;
thing240: benchItem
    location = room24
    nominative = 'красный чайник'
;
thing241: benchItem
    location = room24
    nominative = 'новое весло'
;
thing242: benchItem
    location = room24
    nominative = 'тяжелая ваза'
;
thing243: benchItem
    location = room24
    nominative = 'блестящая бутылка'
;
thing244: benchItem
    location = room24
    nominative = 'широкая скатерть'
;
thing245: benchItem
    location = room24
    nominative = 'красный кувшин'
;
thing246: benchItem
    location = room24
    nominative = 'новый фонарь'
;
thing247: benchItem
    location = room24
    nominative = 'тяжелое зеркало'
;
thing248: benchItem
    location = room24
    nominative = 'блестящая лампа'
;
thing249: benchItem
    location = room24
    nominative = 'широкая монета'
;
room25: benchRoom
    nominative = 'парадный холл'
    title = 'Парадный холл'
    west = room24
    east = room26
;
thing250: benchItem
    location = room25
    nominative = 'маленькая тетрадь'
;
thing251: benchItem
    location = room25
    nominative = 'горячий молоток'
;
thing252: benchItem
    location = room25
    nominative = 'зеленый компас'
;
thing253: benchItem
    location = room25
    nominative = 'большое ведро'
;
thing254: benchItem
    location = room25
    nominative = 'железное одеяло'
;
thing255: benchItem
    location = room25
    nominative = 'маленькая карта'
;
thing256: benchItem
    location = room25
    nominative = 'горячая веревка'
;
thing257: benchItem
    location = room25
    nominative = 'зеленый ключ'
;
thing258: benchItem
    location = room25
    nominative = 'большой портрет'
;
thing259: benchItem
    location = room25
    nominative = 'железный платок'
;
room26: benchRoom
    nominative = 'верхняя площадка'
    title = 'Верхняя площадка'
    west = room25
    east = room27
;
thing260: benchItem
    location = room26
    nominative = 'красное полотенце'
;
thing261: benchItem
    location = room26
    nominative = 'новая коробка'
;
thing262: benchItem
    location = room26
    nominative = 'тяжелая доска'
;
thing263: benchItem
    location = room26
    nominative = 'блестящий стул'
;
thing264: benchItem
    location = room26
    nominative = 'широкий ящик'
;
thing265: benchItem
    location = room26
    nominative = 'красный кошелек'
;
thing266: benchItem
    location = room26
    nominative = 'новое блюдо'
;
thing267: benchItem
    location = room26
    nominative = 'тяжелая кружка'
;
thing268: benchItem
    location = room26
    nominative = 'блестящая шапка'
;
thing269: benchItem
    location = room26
    nominative = 'широкая кисть'
;
room27: benchRoom
    nominative = 'нижний ярус'
    title = 'Нижний ярус'
    west = room26
    east = room28
;
thing270: benchItem
    location = room27
    nominative = 'маленький мешок'
;
thing271: benchItem
    location = room27
    nominative = 'горячий чайник'
;
thing272: benchItem
    location = room27
    nominative = 'зеленое весло'
;
thing273: benchItem
    location = room27
    nominative = 'большая ваза'
;
thing274: benchItem
    location = room27
    nominative = 'железная бутылка'
;
thing275: benchItem
    location = room27
    nominative = 'маленькая скатерть'
;
thing276: benchItem
    location = room27
    nominative = 'горячий кувшин'
;
thing277: benchItem
    location = room27
    nominative = 'зеленый фонарь'
;
thing278: benchItem
    location = room27
    nominative = 'большое зеркало'
;
thing279: benchItem
    location = room27
    nominative = 'железная лампа'
;
room28: benchRoom
    nominative = 'светлый эркер'
    title = 'Светлый эркер'
    west = room27
    east = room29
;
thing280: benchItem
    location = room28
    nominative = 'красная ложка'
;
thing281: benchItem
    location = room28
    nominative = 'новая тетрадь'
;
thing282: benchItem
    location = room28
    nominative = 'тяжелый молоток'
;
thing283: benchItem
    location = room28
    nominative = 'блестящий компас'
;
thing284: benchItem
    location = room28
    nominative = 'широкое ведро'
;
thing285: benchItem
    location = room28
    nominative = 'красное одеяло'
;
thing286: benchItem
    location = room28
    nominative = 'новая карта'
;
thing287: benchItem
    location = room28
    nominative = 'тяжелая веревка'
;
thing288: benchItem
    location = room28
    nominative = 'блестящий ключ'
;
thing289: benchItem
    location = room28
    nominative = 'широкий портрет'
;
room29: benchRoom
    nominative = 'последняя комната'
    title = 'Последняя комната'
    west = room28
;
thing290: benchItem
    location = room29
    nominative = 'маленький трамвай'
;
thing291: benchItem
    location = room29
    nominative = 'горячее полотенце'
;
thing292: benchItem
    location = room29
    nominative = 'зеленая коробка'
;
thing293: benchItem
    location = room29
    nominative = 'большая доска'
;
thing294: benchItem
    location = room29
    nominative = 'железный стул'
;
thing295: benchItem
    location = room29
    nominative = 'маленький ящик'
;
thing296: benchItem
    location = room29
    nominative = 'горячий кошелек'
;
thing297: benchItem
    location = room29
    nominative = 'зеленое блюдо'
;
thing298: benchItem
    location = room29
    nominative = 'большая кружка'
;
thing299: benchItem
    location = room29
    nominative = 'железная шапка'
;

init: function
{
    "\bСТАРЫЙ ДОМ\nИспытание скорости: тридцать комнат, триста вещей.\b";
    Me.moveInto(room00);
    startGame();
}
